/*
 * Merges pages from a loader and single changes from the store into one array of posts. A refresh
 * or a seed replaces the array, more() extends it from the last cursor, and apply() edits it row
 * by row. After each await the coroutines check that the list still exists and that their
 * generation is current before they touch a member. The loading flag holds back more(), while a
 * refresh may start at any time and outdates whatever is running.
 */
#include "ui/moments/post_list.h"

#include <QPointer>
#include <QSet>

#include "api/reply_reader.h"
#include "im/moments/moments_store.h"
#include "ui/widgets/common.h"

namespace fenk::ui::moments {

using fenk::moments::Moments;

PostPage readPostPage(const Json& reply) {
    PostPage page;
    for (const Json& item : api::list(reply, "posts"))
        if (item.is_object()) page.posts << MomentPost::fromJson(item);
    // Only a text cursor pages on; a number coerced to text names no post.
    const Json& next = api::member(reply, "next");
    // An empty string counts as the end too, so next stays unset and more() has nothing to ask
    // for.
    if (next.is_string() && !next.get_ref<const std::string&>().empty()) page.next = api::textOf(next);
    return page;
}

PostList::PostList(Loader loader, TakesNew takesNew, QObject* parent)
    : QObject(parent), loader_(std::move(loader)), takesNew_(std::move(takesNew)) {
    // The list is the connection's context object, so the connection ends with it and the captured
    // pointer is not used afterwards.
    connect(&Moments::I(), &Moments::changes, this,
            [this](const QString& id, const std::optional<MomentPost>& post) { apply(id, post); });
}

int PostList::indexOf(const QString& id) const {
    for (int i = 0; i < posts_.size(); ++i)
        if (posts_[i].id == id) return i;
    return -1;
}

// Keeps the first copy of each id and the order: a, b, a gives a, b.
QList<MomentPost> PostList::unique(const QList<MomentPost>& posts) {
    QList<MomentPost> out;
    out.reserve(posts.size());
    QSet<QString> seen;
    for (const auto& post : posts)
        if (!seen.contains(post.id)) {
            seen.insert(post.id);
            out << post;
        }
    return out;
}

QCoro::Task<> PostList::refresh() {
    QPointer<PostList> self(this);
    const quint64 generation = ++generation_;
    loading_ = true;
    emit changed(-1);
    try {
        // The copy keeps the loader's captures alive while it runs, even if the list goes.
        const Loader loader = loader_;
        auto job = loader(std::nullopt);
        PostPage page = co_await job;
        // Leaves loading_ alone, since the newer request now owns that flag.
        if (!self || generation != generation_) co_return;  // a newer refresh decides
        Moments::I().remember(page.posts);
        posts_ = unique(page.posts);
        // Cleared first because takeNewest can only raise the mark; it should come from this page
        // alone.
        newest_ = {};
        takeNewest(posts_);
        next_ = page.next;
        error_.reset();
        Moments::I().ensurePeople(Moments::peopleIn(posts_));
        emit reloaded();
    } catch (...) {
        if (!self || generation != generation_) co_return;
        // A failure keeps the posts and the cursor from before, so the feed still shows its old
        // rows beside the error.
        error_ = common::errText(std::current_exception());
    }
    loading_ = false;
    // Set after a failure as well: it tells that a first attempt has ended, not that posts
    // arrived.
    loaded_ = true;
    emit changed(-1);
}

QCoro::Task<> PostList::more() {
    if (loading_) co_return;
    if (!next_) {
        // A failed first page left no cursor: trying again starts over.
        if (error_ && posts_.isEmpty()) {
            QCoro::Task<> again = refresh();
            co_await std::move(again);
        }
        co_return;
    }
    QPointer<PostList> self(this);
    // Read but not raised: a refresh outdates this page, while a page request cannot outdate a
    // refresh.
    const quint64 generation = generation_;
    loading_ = true;
    emit stateChanged();
    // Stays -1 when the request fails, which holds back the appended signal.
    int first = -1;
    try {
        const Loader loader = loader_;
        auto job = loader(next_);
        PostPage page = co_await job;
        // A refresh since: this page follows a list that is gone.
        if (!self || generation != generation_) co_return;
        Moments::I().remember(page.posts);
        QSet<QString> listed;
        for (const auto& post : posts_) listed.insert(post.id);
        // Counted after the wait, so rows removed meanwhile are allowed for. With 20 posts listed
        // and a page of 10 repeating 2 of them, the signal says (20, 8); a page of repeats alone
        // sends no appended.
        first = int(posts_.size());
        for (const auto& post : page.posts)
            if (!listed.contains(post.id)) {
                listed.insert(post.id);
                posts_ << post;
            }
        next_ = page.next;
        error_.reset();
        Moments::I().ensurePeople(Moments::peopleIn(page.posts));
    } catch (...) {
        if (!self || generation != generation_) co_return;
        error_ = common::errText(std::current_exception());
    }
    loading_ = false;
    // Only the new rows: a long list keeps what its views measured.
    if (first >= 0 && posts_.size() > first) emit appended(first, int(posts_.size()) - first);
    emit stateChanged();
}

void PostList::takeNewest(const QList<MomentPost>& posts) {
    // Posts without a valid time are passed over, and an older post leaves the mark as it is.
    for (const auto& post : posts)
        if (post.createdAt.isValid() && (!newest_.isValid() || post.createdAt > newest_)) newest_ = post.createdAt;
}

void PostList::seed(const PostPage& page) {
    ++generation_;  // a request still out must not overwrite the seeded page
    // The request made stale above returns without clearing the flag, so it is cleared here;
    // otherwise more() would stay blocked.
    loading_ = false;
    Moments::I().remember(page.posts);
    posts_ = unique(page.posts);
    newest_ = {};
    takeNewest(posts_);
    next_ = page.next;
    error_.reset();
    loaded_ = true;
    Moments::I().ensurePeople(Moments::peopleIn(posts_));
    emit reloaded();
    emit changed(-1);
}

// Takes the row out of this list alone; the store and other feeds are not told.
void PostList::remove(const QString& id) {
    const int at = indexOf(id);
    if (at < 0) return;
    posts_.removeAt(at);
    emit changed(-1);
}

void PostList::apply(const QString& id, const std::optional<MomentPost>& post) {
    const int at = indexOf(id);
    if (at >= 0) {
        if (post) {
            posts_[at] = *post;
            emit changed(at);
        } else {
            posts_.removeAt(at);
            emit changed(-1);
        }
        return;
    }
    // Without a takesNew filter an unknown id is ignored, so such a list changes or loses rows
    // through the stream but gains none.
    if (!post || !takesNew_ || !takesNew_(*post)) return;
    // A like on an old post that is not loaded yet also arrives here. Its time is not later than
    // the mark, so it does not jump to the top. With no mark yet, as in an empty list, the post is
    // let in.
    if (newest_.isValid() && !(post->createdAt > newest_)) return;
    posts_.prepend(*post);
    takeNewest({*post});
    emit changed(-1);
}

}  // namespace fenk::ui::moments
