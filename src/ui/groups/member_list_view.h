#pragma once
// A group's member list painted by one widget: avatar, name, a mute mark and
// the role label; asks for more when scrolled near its end.
#include "imsdk/im_types.h"
#include "ui/kit/painted_list.h"

#include <functional>
#include <vector>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::groups {

class MemberListView : public PaintedList {
    Q_OBJECT
public:
    struct Row {
        QString userID, name, faceURL, label;  // label: the role label, may be empty
        bool muted = false;
    };
    static constexpr int kRowHeight = 60;
    static constexpr int kNearEnd = 400;  // logical pixels before the end that ask for more

    explicit MemberListView(QWidget* parent = nullptr);
    void setRows(std::vector<Row> rows, const QString& emptyText);
    const Row& row(int index) const { return rows_[size_t(index)]; }

signals:
    void nearEnd();

protected:
    int rowCount() const override { return int(rows_.size()); }
    int rowHeight(int, int) const override { return kRowHeight; }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void paintEmpty(QPainter& p, const QRect& rect) override;

private:
    void checkNearEnd();
    std::vector<Row> rows_;
    QString emptyText_;
    AvatarPainter* avatars_;
};

}  // namespace fenk::ui::groups
