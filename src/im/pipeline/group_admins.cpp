/*
 * Works out what a group member may do from the role level and a cached admin list. load fills the
 * cache per group and emits changed; rights and title then read it without waiting. reset empties
 * the cache and raises gen_, which makes loads still running discard their answers.
 */
#include "im/pipeline/group_admins.h"

#include <QPointer>

#include <memory>

namespace fenk {

namespace admin_rights {

AdminRights owner() {
    return {true, true, true, true, true, true};
}
AdminRights member() {
    return {};
}
AdminRights adminDefault() {
    // Derived from owner, so a right switched on there is also on by default for admins.
    AdminRights r = owner();
    r.addAdmins = false;
    return r;
}

bool get(const AdminRights& r, const QString& name) {
    const Json j = r.toJson();
    const std::string key = sstr(name);
    // The contains test comes first because reading a missing key of a const JSON object is not
    // allowed.
    return j.contains(key) && j[key].get<bool>();
}

AdminRights withRight(const AdminRights& r, const QString& name, bool value) {
    Json j = r.toJson();
    const std::string key = sstr(name);
    // Without this test an unknown name would add a new key to the object.
    if (j.contains(key)) j[key] = value;
    return AdminRights::fromJson(j);
}

}  // namespace admin_rights

size_t qHash(const AdminRights& r, size_t seed) {
    const bool flags[] = {r.changeInfo,  r.deleteMessages, r.banUsers,
                          r.inviteUsers, r.addAdmins,      r.pinMessages};
    return qHashRange(std::begin(flags), std::end(flags), seed);
}

namespace {
GroupAdmins::Fetch& defaultFetch() {
    static GroupAdmins::Fetch fetch;
    return fetch;
}
std::unique_ptr<GroupAdmins>& instance() {
    static std::unique_ptr<GroupAdmins> one;
    return one;
}
}  // namespace

GroupAdmins::GroupAdmins(Fetch fetch, QObject* parent)
    : QObject(parent), fetch_(std::move(fetch)) {}

GroupAdmins& GroupAdmins::I() {
    auto& one = instance();
    if (!one) one = std::make_unique<GroupAdmins>(defaultFetch());
    return *one;
}

void GroupAdmins::setDefaultFetch(Fetch fetch) {
    defaultFetch() = fetch;
    // An instance that already exists holds its own copy of the fetch, so it is replaced here too.
    if (instance()) instance()->fetch_ = std::move(fetch);
}

void GroupAdmins::resetInstance() {
    instance().reset();
}

QCoro::Task<QList<GroupAdmin>> GroupAdmins::load(QString groupID) {
    QPointer<GroupAdmins> self = this;
    const quint64 gen = gen_;
    std::optional<QList<GroupAdmin>> fetched;
    if (fetch_) {
        try {
            auto call = fetch_(groupID);
            fetched.emplace(co_await call);
        } catch (...) {
        }
    }
    if (!self) co_return {};
    // A fetched empty list is stored as well, so of can tell "no admins" from "never loaded".
    if (fetched && gen == gen_) {
        byGroup_.insert(groupID, *fetched);
        emit changed();
    }
    // Read from the cache and not from fetched: after a failure this is the older list, after a
    // reset whatever the cache holds by then.
    QList<GroupAdmin> stored = byGroup_.value(groupID);
    co_return stored;
}

std::optional<QList<GroupAdmin>> GroupAdmins::of(const QString& groupID) const {
    auto it = byGroup_.find(groupID);
    if (it == byGroup_.end()) return std::nullopt;
    return *it;
}

// The pointer leads into the cached list, so use it before byGroup_ changes and do not keep it
// across a wait.
const GroupAdmin* GroupAdmins::find(const QString& groupID, const QString& userID) const {
    auto it = byGroup_.find(groupID);
    if (it == byGroup_.end()) return nullptr;
    for (const auto& a : *it)
        if (a.userID == userID) return &a;
    return nullptr;
}

// The level decides before the list does: 100 gets all six rights and 20 gets none, even if the
// list names the user. Only levels from 60 to 99 look up the entry.
AdminRights GroupAdmins::rights(const QString& groupID, qint64 roleLevel,
                                const QString& userID) const {
    if (roleLevel >= admin_rights::kOwnerLevel) return admin_rights::owner();
    if (roleLevel < admin_rights::kAdminLevel) return admin_rights::member();
    // An admin the list does not know (or a failed load) keeps the default
    // rights, so admins are not shut out; only appointing admins is withheld.
    if (const GroupAdmin* a = find(groupID, userID)) return a->rights;
    return admin_rights::adminDefault();
}

QString GroupAdmins::title(const QString& groupID, const QString& userID) const {
    const GroupAdmin* a = find(groupID, userID);
    return a ? a->title : QString();
}

void GroupAdmins::reset() {
    ++gen_;
    byGroup_.clear();
    emit changed();
}

}  // namespace fenk

#include "moc_group_admins.cpp"
