#pragma once
// The friends' timeline, the home window's moments tab: cover, pill of new
// interactions, posts newest first, and the comment bar while one is written.
// The first selection loads the timeline; coming back reloads only when a
// friend posted since (the dot) or the account changed.
#include <QWidget>

#include <optional>

namespace fenk::ui::moments {

class CommentBar;
class MomentsHost;
class PostList;
class TimelineView;

class MomentsTab : public QWidget {
    Q_OBJECT
public:
    MomentsTab(bool showTopBar, QWidget* parent = nullptr);
    ~MomentsTab() override;

    PostList& list() const { return *list_; }
    MomentsHost& host() const { return *host_; }
    TimelineView* view() const { return view_; }
    CommentBar* commentBar() const { return bar_; }

    // The floating bar with the menu and compose buttons.
    QWidget* topBar() const { return topBar_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void opened();
    void refresh();
    void placeTopBar();

    MomentsHost* host_;
    PostList* list_;
    TimelineView* view_;
    CommentBar* bar_;
    QWidget* topBar_ = nullptr;
    bool alwaysTopBar_ = false;
    std::optional<QString> userID_{};
    bool everOpened_ = false;
};

}  // namespace fenk::ui::moments
