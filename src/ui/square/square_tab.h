#pragma once
// The home window's square tab: one top bar (the pane titles friends,
// discover, videos; search; publish) over three panes kept alive: the
// friends' notes under the stories row, the discover waterfall with its
// impression tracker, and the videos pane (videosPaneHook). Nothing is
// built or asked for before the tab is first shown; each showing refreshes
// the square's state and the feed settings; leaving the tab or changing the
// pane sends the feed analytics. A square switched off shows "square.off".
#include "ui/moments/post_list.h"
#include "util/observable.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace fenk::ui {
class VideoTint;
namespace stories {
class StoriesRow;
}
}  // namespace fenk::ui

namespace fenk::feed {
class ImpTracker;
}

namespace fenk::ui::square {

// The pane on show, for the life of the process: "friends", "discover", "videos".
Observable<QString>& squarePane();

class SquareTab : public QWidget {
    Q_OBJECT
public:
    explicit SquareTab(QWidget* parent = nullptr);
    ~SquareTab() override;

    bool built() const { return panes_ != nullptr; }
    ui::moments::PostList* friendsList() const { return friends_; }
    ui::moments::PostList* discoverList() const { return discover_; }
    fenk::feed::ImpTracker* tracker() const { return tracker_.get(); }
    QWidget* paneWidget(const QString& pane) const;
    // The square's switch as last heard (none: not known yet).
    void setEnabled_(std::optional<bool> enabled);
    // Pad the bar by the window's top safe-area inset (the narrow layout).
    // Desktop windows have no such inset, so it adds 0 there.
    void setSafeTop(bool on);
    bool safeTop() const { return safeTop_; }
    // The blend toward the video look: 0 normal, 1 full video look.
    double blend() const;
    // The refresh action (its bar button, F5): the current pane's notes from
    // their first page; on the friends pane the stories and public circles too.
    void refreshPane();
    ui::stories::StoriesRow* circles() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The home window marks its tabs "narrow" when it switches layouts.
    bool event(QEvent* event) override;

private:
    void build();
    void discard();
    void came();
    // The public square users after the friends' circles; a failure keeps the old ones.
    void loadPublic();
    void paneChanged(const QString& pane);
    void flushSoon();
    void restyle();
    void placeParts();
    int topInset() const;
    int currentTitleSize() const;

    QWidget* bar_;
    QWidget* shade_;
    VideoTint* tint_;
    QList<QPushButton*> titles_;
    int titleSize_ = 0;  // the current pane title's pixel size, as last styled
    QLabel* off_;
    QStackedWidget* panes_ = nullptr;
    QWidget* videos_ = nullptr;
    QPointer<ui::moments::PostList> friends_, discover_;
    QPointer<ui::stories::StoriesRow> circles_;
    std::unique_ptr<fenk::feed::ImpTracker> tracker_;
    std::optional<bool> enabled_;
    bool shown_ = false;
    bool safeTop_ = false;
};

// The publish sheet: a new note or a new story.
void openPublish(QWidget* context);

}  // namespace fenk::ui::square
