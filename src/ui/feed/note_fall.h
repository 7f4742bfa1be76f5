#pragma once
// The two-column waterfall of note cards over a paged post list, painted by
// this one widget: cards are placed one page at a time (FallLayout), only the
// cards in view are found (binary search) and painted, and the cards at least
// half in view are what an impression tracker sees. Less than 600 px left
// below asks the list for more; the last band is the list's footer (loading,
// error with retry on a click, empty text, end).
#include "feed/fall_layout.h"
#include "feed/imp_tracker.h"
#include "ui/moments/post_list.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>

namespace fenk::ui {
class AvatarPainter;
namespace moments {
class MomentImages;
}
}  // namespace fenk::ui

namespace fenk::ui::feed {

using fenk::moments::MomentPost;
using ui::moments::PostList;

// The text a card shows: the title, else the text with white space runs as one space; trimmed.
QString cardText(const MomentPost& post);
fenk::feed::FallCard fallCardOf(const MomentPost& post);
// A card's text in as many whole lines as the area holds, the last one ended
// with an ellipsis when the text goes on: no line is cut through.
QStringList fallTextLines(const QFont& font, const QString& text, QSize area);

class NoteFall : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kMoreBelow = 600;
    static constexpr int kFooter = 56;
    // Wheel travel past the top that refreshes: two notches.
    static constexpr int kPullToRefresh = 240;

    // list: kept by the caller, who outlives this view. tracker: given by the
    // discover pane only (cards then open with its "open" event and have the
    // not-interested menu).
    NoteFall(PostList* list, QString emptyText, fenk::feed::ImpTracker* tracker = nullptr,
             QWidget* parent = nullptr);
    ~NoteFall() override;

    // What a tap on a card does (default: openNote without a feed page).
    std::function<void(const MomentPost& post, int index)> onOpen;

    const fenk::feed::FallLayout& layout() const { return layout_; }
    // Cards at least half in view, in list order (the tracker's `visible`).
    fenk::feed::ImpTracker::Visible visibleCards() const;
    // The card's box in viewport coordinates (tests click it).
    QRect cardRect(int index) const;
    void openAt(int index);
    // The not-interested choice on a card (the menu's action).
    void notInterested(const QString& postID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Pulling down (the wheel up) past the top refreshes the list.
    void wheelEvent(QWheelEvent* event) override;

private:
    void relayout();
    void appendCards(int first, int count);
    void updateRange();
    void scrolled();
    void paintCard(QPainter& p, const MomentPost& post, const QRect& box);
    QString footerText() const;

    QPointer<PostList> list_;
    int pulled_ = 0;  // wheel travel upward while at the top
    QString emptyText_;
    QPointer<fenk::feed::ImpTracker> tracker_;
    fenk::feed::FallLayout layout_;
    moments::MomentImages* images_;
    AvatarPainter* avatars_;
};

}  // namespace fenk::ui::feed
