#pragma once
// The contacts list: the fixed entries, the letter headers and the friends,
// painted by one widget (rows of different heights).
#include "ui/kit/painted_list.h"
#include "util/json.h"

#include <vector>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::contacts {

class ContactListView : public PaintedList {
    Q_OBJECT
public:
    enum class Entry { newFriends, groups, tags, bots, blacklist };
    struct Item {
        enum Kind { entry, header, person, empty } kind = entry;
        Entry which = Entry::newFriends;
        QString text, id, faceURL;
    };

    explicit ContactListView(QWidget* parent = nullptr);
    // friends: sorted; showEmpty: a load has completed and found none.
    void setFriends(const std::vector<Json>& friends, bool showEmpty);
    void setRequestCount(int count);
    const Item& item(int row) const { return items_[size_t(row)]; }
    int requestCount() const { return requests_; }
    bool selectable(int row) const override;

protected:
    int rowCount() const override { return int(items_.size()); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;

private:
    // A friend's row: an earlier row from cursor on with the same texts when
    // there is one (its texts are taken), else made from the record.
    static Item personItem(const Json& friendRecord, std::vector<Item>& previous, size_t& cursor);

    std::vector<Item> items_;
    int requests_ = 0;
    AvatarPainter* avatars_;
};

}  // namespace fenk::ui::contacts
