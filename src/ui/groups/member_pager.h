#pragma once
// Paging through a group's members 100 at a time: one load at a time (a
// request made meanwhile is dropped), done after a short page, a failed load
// leaves done unset so a later scroll retries. An optional filter keeps some
// members out while the offset still counts every member fetched.
#include "ui/groups/admins_source.h"

#include <functional>

class QObject;

namespace fenk::ui::groups {

class MemberPager {
public:
    using Fetch = std::function<QCoro::Task<Members>(QString query, int offset)>;
    using Keep = std::function<bool(const imsdk::ImGroupMember&)>;

    explicit MemberPager(Fetch fetch, Keep keep = {}) : fetch_(std::move(fetch)), keep_(std::move(keep)) {}

    // Loads the next page; false when nothing was loaded (busy, done, failed
    // or the view closed meanwhile).
    QCoro::Task<bool> more(const QObject* view);
    // A new search: cleared, from the start.
    void reset(QString query);

    const Members& members() const { return members_; }
    bool busy() const { return busy_; }
    bool done() const { return done_; }
    int offset() const { return offset_; }
    const QString& query() const { return query_; }

private:
    Fetch fetch_;
    Keep keep_;
    Members members_;
    QString query_;
    int offset_ = 0;
    bool busy_ = false, done_ = false;
    quint64 generation_ = 0;  // a reset drops the answer of the load before it
};

}  // namespace fenk::ui::groups
