/*
 * Collects message hits page by page and steps a selection through them. more runs one load at a
 * time, and load fetches pages from cursor_ until enough new hits arrived, the end is reached or a
 * fetch fails. clear, restart and dispose raise gen_, so a load that was waiting leaves the state
 * alone when it resumes.
 */
#include "im/pipeline/msg_pager.h"

#include "util/signal_wait.h"
#include <QPointer>
#include <set>

namespace fenk {

MsgPager::MsgPager(Fetch fetch, int want, QObject* parent)
    : QObject(parent), fetch_(std::move(fetch)), want_(want) {}

void MsgPager::notify() {
    if (!disposed_) emit changed();
}

QCoro::Task<> MsgPager::more() {
    QPointer<MsgPager> self = this;
    if (!more_) {
        auto running = std::make_shared<Running>();
        // Set before load starts, because load emits changed at once and a slot calling more must
        // join this run.
        more_ = running;
        auto job = load();
        co_await job;
        running->finished = true;
        // clear may have dropped this run and a newer one taken its place; that one must stay.
        if (self && more_ == running) more_.reset();
        if (self) emit loadFinished();
        co_return;
    }
    // Join the running load.
    auto running = more_;
    // loadFinished may belong to another run, so the caller waits until its own run is marked
    // finished.
    while (self && !running->finished) {
        auto ended = nextSignal(this, &MsgPager::loadFinished);
        co_await std::move(ended);
    }
}

QCoro::Task<> MsgPager::load() {
    if (loaded_ && done_) co_return;
    QPointer<MsgPager> self = this;
    const quint64 gen = gen_;
    loading_ = true;
    error_ = false;
    notify();
    int added = 0;
    while (true) {
        // A slot of changed may have called clear or restart during notify.
        if (gen != gen_) break;
        std::optional<MsgPage> page;
        try {
            // The copy keeps the fetch's captures alive across a restart or the pager's end.
            const Fetch fetch = fetch_;
            auto call = fetch(cursor_);
            page.emplace(co_await call);
        } catch (...) {
        }
        if (!self || gen != gen_) co_return;  // a newer query owns the state now
        if (!page) {
            // Hits and cursor_ stay as they are, so the next more asks for the same page again.
            error_ = true;
            break;
        }
        std::set<std::string> seen;
        for (const auto& h : hits_) seen.insert(h.clientMsgID());
        for (const auto& m : page->messages) {
            if (!seen.insert(m.clientMsgID()).second) continue;
            hits_.append(m);
            ++added;
        }
        // A cursor that does not move back ends the paging instead of looping.
        const bool noProgress = cursor_ != 0 && page->next >= cursor_;
        cursor_ = page->next;
        loaded_ = true;
        if (page->next == 0 || noProgress) done_ = true;
        notify();
        // Only new hits count, and pages are kept whole: with want 20 and 8 new hits a page, it
        // stops after three pages with 24.
        if (done_ || added >= want_) break;
    }
    if (gen == gen_) {
        loading_ = false;
        notify();
    }
}

void MsgPager::restart(Fetch fetch) {
    // Replaced before clear emits changed, so a slot that calls more already uses the new query.
    fetch_ = std::move(fetch);
    clear();
}

void MsgPager::clear() {
    ++gen_;
    more_.reset();
    hits_.clear();
    cursor_ = 0;
    index_ = -1;
    loaded_ = loading_ = error_ = done_ = false;
    notify();
}

void MsgPager::select(int i) {
    if (i < 0 || i >= hits_.size()) return;
    index_ = i;
    notify();
}

std::optional<imsdk::ImMessage> MsgPager::newer() {
    if (index_ < 1) return std::nullopt;
    --index_;
    notify();
    return hits_[index_];
}

QCoro::Task<std::optional<imsdk::ImMessage>> MsgPager::older() {
    QPointer<MsgPager> self = this;
    // With no hits, index_ -1 equals size - 1, so the first call loads the first page.
    if (index_ == hits_.size() - 1 && (!loaded_ || !done_)) {
        auto job = more();
        co_await job;
        if (!self) co_return std::nullopt;
    }
    if (index_ + 1 >= hits_.size()) co_return std::nullopt;
    ++index_;
    notify();
    // GCC 12 moves from an lvalue named in co_return, even a member: copy first.
    imsdk::ImMessage copy = hits_[index_];
    co_return copy;
}

QString MsgPager::label() const {
    if (index_ < 0 || index_ >= hits_.size()) return {};
    // index_ 2 of 20 hits reads "3 / 20+"; the plus goes once the last page is in.
    QString s = QString::number(index_ + 1) + QStringLiteral(" / ") + QString::number(hits_.size());
    if (!(loaded_ && done_)) s += QLatin1Char('+');
    return s;
}

void MsgPager::dispose() {
    disposed_ = true;
    ++gen_;
    // Only changed is disconnected; loadFinished must still wake callers that joined a load.
    disconnect(this, &MsgPager::changed, nullptr, nullptr);
}

}  // namespace fenk

#include "moc_msg_pager.cpp"
