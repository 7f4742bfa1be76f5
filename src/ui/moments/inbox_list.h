#pragma once
// The inbox's rows painted by one widget: avatar, name, what happened, when,
// and a 60 x 60 preview of the post; one footer row.
#include "ui/kit/painted_list.h"
#include "ui/moments/inbox_page.h"

#include <QHash>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::moments {

class MomentImages;

class InboxList : public PaintedList {
    Q_OBJECT
public:
    explicit InboxList(InboxPage& page, QWidget* parent = nullptr);
    void reload();
    // The state of a post's lookup (tests).
    Lookup lookupOf(const QString& postID) const;

protected:
    int rowCount() const override;
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Found {
        Lookup state = Lookup::pending;
        std::optional<fenk::moments::MomentPost> post{};
    };
    void fetch(const QString& postID);
    void paintPreview(QPainter& p, const QRect& box, const fenk::moments::MomentNote& note);

    InboxPage& page_;
    AvatarPainter* avatars_;
    MomentImages* images_;
    QHash<QString, Found> posts_;  // emptied at each opening
};

}  // namespace fenk::ui::moments
