#pragma once
// One post by id (from the inbox, or from the album with the post in hand):
// the full tile with its likes and comments and the comment bar. A deleted
// post (404, or deleted while open) shows "gone"; other failures offer a retry.
#include "ui/kit/page.h"

#include <optional>

class QLabel;
class QStackedLayout;

namespace fenk::moments {
struct MomentPost;
}

namespace fenk::ui::moments {

class CommentBar;
class MomentsHost;
class PostList;
class TimelineView;

class MomentDetailPage : public Page {
    Q_OBJECT
public:
    MomentDetailPage(QString postID, std::optional<fenk::moments::MomentPost> post, QWidget* parent = nullptr);
    bool gone() const { return gone_; }
    PostList& list() const { return *list_; }
    TimelineView* view() const { return view_; }
    MomentsHost& host() const { return *host_; }

private:
    void setGone();

    QString postID_;
    bool gone_ = false;
    MomentsHost* host_;
    PostList* list_;
    TimelineView* view_;
    CommentBar* bar_;
    QLabel* goneLabel_;
    QStackedLayout* stack_;
};

}  // namespace fenk::ui::moments
