#pragma once
// One paged, self-updating list of posts behind every post feed (timeline,
// album): a loader gives pages by cursor; the list follows the store's change
// stream so likes, comments, deletions and the user's new posts show in every
// open feed at once. `changed` fires after every state change.
//
// Races built soundly: each refresh opens a new generation and a page asked
// for under an older one is dropped when it lands (a slow "more" can never
// append to a newer first page); posts repeated inside a page are kept once.
#include "im/moments/moment_records.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace fenk::ui::moments {

using fenk::moments::MomentPost;

struct PostPage {
    std::optional<QString> next{};
    QList<MomentPost> posts{};
};

// The page envelope {"posts": [...], "next": "..."}; anything malformed reads empty.
PostPage readPostPage(const Json& reply);

class PostList : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<PostPage>(std::optional<QString> cursor)>;
    using TakesNew = std::function<bool(const MomentPost&)>;

    explicit PostList(Loader loader, TakesNew takesNew = {}, QObject* parent = nullptr);

    const QList<MomentPost>& posts() const { return posts_; }
    const std::optional<QString>& next() const { return next_; }
    bool loading() const { return loading_; }
    bool loaded() const { return loaded_; }
    const std::optional<QString>& error() const { return error_; }
    int indexOf(const QString& id) const;

    // Never fail to the caller; the failure becomes error().
    QCoro::Task<> refresh();
    QCoro::Task<> more();
    void seed(const PostPage& page);
    void remove(const QString& id);
    // One change of the store's stream (public for the feeds that relay it).
    void apply(const QString& id, const std::optional<MomentPost>& post);

signals:
    // What changed: a row replaced in place (index), or the whole list (-1).
    void changed(int index);
    // A further page added posts [first, first + count) at the end; the posts
    // before them are as they were.
    void appended(int first, int count);
    // Only loading(), error() or next() changed; the posts are as they were.
    void stateChanged();
    // Every post may have a new copy (a refresh or a seed); comes before changed(-1).
    void reloaded();

private:
    static QList<MomentPost> unique(const QList<MomentPost>& posts);
    void takeNewest(const QList<MomentPost>& posts);

    Loader loader_;
    TakesNew takesNew_;
    QList<MomentPost> posts_;
    std::optional<QString> next_{};
    bool loading_ = false, loaded_ = false;
    std::optional<QString> error_{};
    quint64 generation_ = 0;
    // The newest post time this list has shown; removing a post does not lower
    // it, so a late copy of a deleted post is not taken back in as new.
    QDateTime newest_{};
};

}  // namespace fenk::ui::moments
