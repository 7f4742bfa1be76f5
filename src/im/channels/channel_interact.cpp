/*
 * Turns sightings of posts into delayed view reports, holds the loaded comments of one post, and
 * folds quote chains. saw() raises pending_ and starts a timer, flush() sends that number through
 * the report function, and success moves it to reported_ and emits counted(). CommentFeed keeps
 * its items unique by id, whether they come from addPage() or addNew().
 */
#include "im/channels/channel_interact.h"

#include "im/session/im_async.h"

#include <QPointer>

namespace fenk::channels {

ViewBatcher::ViewBatcher(Report report, QObject* parent) : QObject(parent), report_(std::move(report)) {}

ViewBatcher::~ViewBatcher() {
    dispose();
}

void ViewBatcher::saw(qint64 seq) {
    // Sightings within one delay collapse: 5 and then 8 raise pending_ twice, and one report goes
    // out with 8.
    if (seq <= 0 || seq <= floor || seq <= reported_ || seq <= pending_) return;
    pending_ = seq;
    if (timer_.isActive()) return;
    timer_ = Clock::I().singleShot(kDelayMs, this, [this] { im_async::spawn(flush()); });
}

QCoro::Task<> ViewBatcher::flush() {
    timer_.cancel();
    timer_ = {};
    if (busy_ || pending_ <= reported_ || !report_) co_return;
    QPointer<ViewBatcher> self(this);
    busy_ = true;
    const qint64 seq = pending_;
    bool ok = false;
    try {
        auto reporting = report_(seq);
        co_await std::move(reporting);
        ok = true;
    } catch (...) {
    }
    if (!self) co_return;
    const qint64 was = reported_;
    // On failure pending_ drops to 0, or saw() would refuse the same post when it is seen again.
    // From reported_ 5, a successful 8 emits counted(5, 8).
    if (ok)
        reported_ = std::max(reported_, seq);
    else
        pending_ = 0;
    busy_ = false;
    if (reported_ > was) emit counted(was, reported_);
}

void ViewBatcher::dispose() {
    timer_.cancel();
    timer_ = {};
}

void CommentFeed::addPage(const QList<ChannelComment>& page) {
    for (const ChannelComment& c : page) {
        bool known = false;
        for (const ChannelComment& have : items_)
            if (have.id == c.id) {
                known = true;
                break;
            }
        if (!known) items_ << c;
    }
    // The last entry gives the cursor even when it was a duplicate. A short page, or a last floor
    // of 0, ends the paging.
    const qint64 last = page.isEmpty() ? 0 : page.back().floor;
    if (last > 0) cursor_ = last;
    done_ = page.size() < kPageSize || last <= 0;
}

void CommentFeed::addNew(const ChannelComment& comment) {
    for (const ChannelComment& have : items_)
        if (have.id == comment.id) return;
    items_.prepend(comment);
}

void CommentFeed::remove(const QString& commentID) {
    items_.removeIf([&](const ChannelComment& c) { return c.id == commentID; });
}

void CommentFeed::setReactions(const QString& commentID, const Reactions& reactions) {
    for (ChannelComment& c : items_)
        if (c.id == commentID) {
            c = c.withReactions(reactions);
            return;
        }
}

void CommentFeed::reset() {
    items_.clear();
    cursor_ = 0;
    done_ = false;
}

QList<ChainLayer> collapseChain(const QList<QuotedFloor>& floors, bool expanded) {
    QList<ChainLayer> all;
    for (int i = 0; i < floors.size(); ++i) all << ChainLayer{i + 1, 0, floors[i]};
    // Seven floors become layers 1 and 2, a marker hiding 3, then layers 6 and 7; six are shown
    // whole.
    if (expanded || all.size() <= 6) return all;
    QList<ChainLayer> out = all.mid(0, 2);
    out << ChainLayer{0, int(all.size()) - 4, std::nullopt};
    out << all.mid(all.size() - 2);
    return out;
}

}  // namespace fenk::channels

#include "moc_channel_interact.cpp"
