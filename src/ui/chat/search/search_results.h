#pragma once
// The hits of an in-chat search over the message area, painted by one list
// widget: avatar, name and time, and the snippet with the matches in bold
// accent; a footer spinner (or a retry) while more may come, and the
// searching, no-results and retry states without hits.
#include "ui/kit/painted_list.h"

namespace fenk::ui::chat::frame {

class ChatSearch;
}
namespace fenk::ui {
class AvatarPainter;
}
namespace fenk::ui::chat::frame {

class SearchResults : public PaintedList {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 68;
    static constexpr int kLoadReachPx = 300;

    SearchResults(ChatSearch& search, QWidget* parent);
    void reload();
    // Text of the empty state ("" while hits show).
    QString emptyText() const;
    bool footerShown() const;

signals:
    void picked(int index);

protected:
    int rowCount() const override;
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void paintEmpty(QPainter& p, const QRect& rect) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void maybeMore();
    ChatSearch& search_;
    AvatarPainter* avatars_ = nullptr;
};

}  // namespace fenk::ui::chat::frame
