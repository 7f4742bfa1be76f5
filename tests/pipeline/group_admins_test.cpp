// Group admin rights: the rights table by role, the cache and its failures.
#include "im/pipeline/group_admins.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace fenk {
namespace {

GroupAdmin admin(const char* json) {
    return GroupAdmin::fromJson(Json::parse(json));
}

// Stands in for the server's admin list. The fetch function keeps a pointer to this object, so the
// object must outlive the store that uses it. Because fail is read on each call, a test can switch
// it between loads.
struct FakeAdmins {
    QList<GroupAdmin> list{admin(R"({"userID": "u1", "title": "Mod", "roleLevel": 60,
                                     "rights": {"deleteMessages": true, "banUsers": "yes"}})"),
                           admin(R"({"userID": "u2", "roleLevel": 60})")};
    bool fail = false;
    GroupAdmins::Fetch fetch() {
        return [this](QString) -> QCoro::Task<QList<GroupAdmin>> {
            // Thrown inside a coroutine, so the error is stored in the task and reaches the store
            // when it awaits the fetch.
            if (fail) throw std::runtime_error("down");
            QList<GroupAdmin> copy = list;
            co_return copy;
        };
    }
};

TEST(GroupAdmins, RightsTable) {
    FakeAdmins be;
    GroupAdmins store(be.fetch());
    test::await(store.load("g1"));
    // What u1 should end up with: banUsers is given as the string "yes", which must not count as
    // true.
    AdminRights onlyDelete;
    onlyDelete.deleteMessages = true;
    struct Case {
        const char* what;
        QString group, user;
        qint64 role;
        AdminRights want;
    };
    // The cases sit on the role limits: 59 is a member, 60 an admin, 100 an owner. The list
    // matters only in between, so u1 at 120 gets full rights and at 59 none, though the cache
    // lists it with one. An admin missing from the list gets the default, while one listed without
    // rights gets nothing.
    const std::vector<Case> cases{
        {"owner, nothing loaded", "g9", "x", 100, admin_rights::owner()},
        {"above owner", "g1", "u1", 120, admin_rights::owner()},
        {"member, whatever the cache says", "g1", "u1", 59, admin_rights::member()},
        {"listed admin: exactly its rights", "g1", "u1", 60, onlyDelete},
        {"listed without rights: none", "g1", "u2", 60, admin_rights::member()},
        {"admin not listed: default", "g1", "u3", 60, admin_rights::adminDefault()},
        {"group never loaded: default", "g2", "u1", 80, admin_rights::adminDefault()},
    };
    for (const auto& c : cases) EXPECT_EQ(store.rights(c.group, c.role, c.user), c.want) << c.what;
    EXPECT_FALSE(admin_rights::adminDefault().addAdmins);
    EXPECT_EQ(store.title("g1", "u1"), "Mod");
    // A missing title and a group that was not loaded both read as empty text.
    EXPECT_EQ(store.title("g1", "u2"), "");
    EXPECT_EQ(store.title("g2", "u1"), "");
}

TEST(GroupAdmins, AFailedLoadKeepsTheOldListAndResetForgetsAll) {
    FakeAdmins be;
    GroupAdmins store(be.fetch());
    int changes = 0;
    QObject::connect(&store, &GroupAdmins::changed, [&] { ++changes; });
    EXPECT_FALSE(store.of("g1"));
    be.fail = true;
    // The failed fetch does not raise to the caller. It answers an empty list, and the group still
    // counts as not loaded, unlike a group loaded with no admins.
    EXPECT_TRUE(test::await(store.load("g1")).isEmpty());
    EXPECT_FALSE(store.of("g1"));
    be.fail = false;
    EXPECT_EQ(test::await(store.load("g1")).size(), 2);
    be.fail = true;
    EXPECT_EQ(test::await(store.load("g1")).size(), 2) << "the old list stays";
    // Of the three loads only the successful one emitted changed. The count is taken before reset,
    // so it says nothing about reset.
    EXPECT_EQ(changes, 1);
    store.reset();
    EXPECT_FALSE(store.of("g1"));
}

TEST(AdminRights, ByNameCopiesEqualityAndHash) {
    const AdminRights def = admin_rights::adminDefault();
    // Returns a changed copy: def keeps its pinMessages, which the checks further down rely on.
    const AdminRights noPin = admin_rights::withRight(def, "pinMessages", false);
    EXPECT_FALSE(noPin.pinMessages);
    EXPECT_FALSE(noPin.addAdmins);
    EXPECT_TRUE(noPin.changeInfo && noPin.deleteMessages && noPin.banUsers && noPin.inviteUsers);
    // An unknown name changes nothing and raises nothing.
    EXPECT_EQ(admin_rights::withRight(def, "sing", true), def);
    // The default differs from the owner's rights in addAdmins alone.
    EXPECT_TRUE(admin_rights::withRight(def, "addAdmins", true) == admin_rights::owner());
    for (const char* name :
         {"changeInfo", "deleteMessages", "banUsers", "inviteUsers", "pinMessages"})
        EXPECT_TRUE(admin_rights::get(def, name)) << name;
    EXPECT_FALSE(admin_rights::get(def, "addAdmins"));
    // An unknown name reads as false, even for the owner.
    EXPECT_FALSE(admin_rights::get(admin_rights::owner(), "toString"));

    // The number 1 is not the boolean true, so only banUsers is set and the result equals b.
    const AdminRights a =
        AdminRights::fromJson(Json::parse(R"({"banUsers": true, "pinMessages": 1})"));
    const AdminRights b = admin_rights::withRight(admin_rights::member(), "banUsers", true);
    EXPECT_EQ(a, b);
    // Equal values must have equal hashes, or a hash container would miss entries.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(qHash(a), qHash(admin_rights::member()));
    // All six rights are written out, false ones included, and in a fixed order, as the text is
    // compared literally.
    EXPECT_EQ(
        a.toJson().dump(),
        R"({"changeInfo":false,"deleteMessages":false,"banUsers":true,"inviteUsers":false,"addAdmins":false,"pinMessages":false})");
}

}  // namespace
}  // namespace fenk
