#pragma once
// The stories outside the viewer, each one painted widget:
//  - StoriesRow: the own entry (with a plus badge) then one ring per user
//    with stories, unseen rings in the accent colour, seen ones muted. The
//    chats tab shows it while the row is expanded and the search is empty;
//    always-shown rows (the moments tab) show even with no friends' stories.
//  - StoriesHeader: the title bar's compact form: the own circle, up to
//    three overlapping faces and "n stories"; the faces open and shut the
//    chats tab's row. Nothing at all while no friend has stories.
#include "feed/story_records.h"
#include "util/observable.h"

#include <QWidget>

#include <memory>

namespace fenk::stories {
class StoryStore;
}
namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::stories {

class StoriesRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kItemWidth = 62;
    // shown: the tab's on-screen flag (the moments tab): the store refreshes
    // each time it turns true.
    StoriesRow(fenk::stories::StoryStore& store, bool alwaysShown, QWidget* parent = nullptr,
               Observable<bool>* shown = nullptr);
    ~StoriesRow() override;
    // The chats tab's search holds text: the row stays hidden.
    Q_INVOKABLE void setHidden_(bool hidden);
    int scrollOffset() const { return scroll_; }
    // The square's public users after the friends' groups (the square's
    // friends pane); users already in a group are left out. They open in
    // square mode, each user's whole list fetched as it shows.
    void setPublic(QList<fenk::stories::SquareItem> items);
    // Shown after the own entry when the row has no other (the square's row).
    void setEmptyText(QString text);
    const QString& emptyText() const { return emptyText_; }
    const QList<fenk::stories::StoryGroup>& publicGroups() const { return public_; }
    // The entry at x: -1 the own entry, 0.. a group then the public users, or -2 for none.
    int entryAt(const QPoint& at) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void refresh();
    void scrollTo(int x);
    int entries() const;
    fenk::stories::StoryStore& store_;
    bool alwaysShown_ = false, hidden_ = false;
    int scroll_ = 0;
    // A drag scrolls the row sideways; a press that did not move is a tap.
    QPoint pressAt_{};
    int pressScroll_ = 0;
    bool dragging_ = false;
    QList<fenk::stories::StoryGroup> public_;
    QString emptyText_;
    std::unique_ptr<ui::AvatarPainter> avatars_;
};

class StoriesHeader : public QWidget {
    Q_OBJECT
public:
    explicit StoriesHeader(fenk::stories::StoryStore& store, QWidget* parent = nullptr);
    ~StoriesHeader() override;
    // 0 without groups; else 149 + 16 x (n - 1), n the groups capped at 3.
    static int widthFor(const fenk::stories::StoryFeed& feed);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void refresh();
    fenk::stories::StoryStore& store_;
    std::unique_ptr<ui::AvatarPainter> avatars_;
};

}  // namespace fenk::ui::stories
