#include "ui/groups/member_pager.h"

#include "ui/kit/lifetime.h"

namespace fenk::ui::groups {

QCoro::Task<bool> MemberPager::more(const QObject* view) {
    if (busy_ || done_) co_return false;
    busy_ = true;
    Alive alive(view);
    const quint64 generation = generation_;
    Members page;
    bool ok = true;
    try {
        auto fetching = fetch_(query_, offset_);
        page = co_await std::move(fetching);
    } catch (...) {
        ok = false;
    }
    // The pager lives in the view: once it is gone, touch nothing.
    if (!alive) co_return false;
    busy_ = false;
    if (generation != generation_) {
        // A search came while this page loaded: load its first page instead.
        auto again = more(view);
        co_return co_await std::move(again);
    }
    if (!ok) co_return false;
    offset_ += int(page.size());
    for (auto& m : page)
        if (!keep_ || keep_(m)) members_.push_back(std::move(m));
    done_ = page.size() < size_t(kMembersPage);
    co_return true;
}

void MemberPager::reset(QString query) {
    query_ = std::move(query);
    members_.clear();
    offset_ = 0;
    done_ = false;
    ++generation_;
}

}  // namespace fenk::ui::groups
