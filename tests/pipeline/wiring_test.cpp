// The stores fetch through the active account's client and start over for
// another account.
#include "im/pipeline/group_admins.h"
#include "im/pipeline/pipeline_wiring.h"
#include "im/pipeline/tr_settings.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace fenk {
namespace {

// With nobody signed in, the two loads end quietly, with false and an empty list, while setMode
// throws, so a caller can tell that the change was not made.
TEST(PipelineWiring, NobodySignedInFailsSoftlyAndAccountResetDropsCaches) {
    pipeline::attachBiz([] { return nullptr; });
    EXPECT_FALSE(test::await(Tr::I().load()));
    EXPECT_TRUE(test::await(GroupAdmins::I().load("g1")).isEmpty());
    EXPECT_ANY_THROW(test::await(Tr::I().setMode("only")));

    GroupAdmins::setDefaultFetch([](QString) -> QCoro::Task<QList<GroupAdmin>> {
        co_return QList<GroupAdmin>{
            GroupAdmin::fromJson(Json{{"userID", "u1"}, {"title", "Boss"}})};
    });
    test::await(GroupAdmins::I().load("g1"));
    EXPECT_EQ(GroupAdmins::I().title("g1", "u1"), "Boss");
    // The title read above proves g1 was cached, so its absence below comes from the reset. The
    // mode reads "both" although the failed setMode asked for "only".
    pipeline::resetAccount();
    EXPECT_FALSE(GroupAdmins::I().of("g1"));
    EXPECT_EQ(Tr::I().mode, "both");
    Tr::resetInstance();
    GroupAdmins::resetInstance();
}

}  // namespace
}  // namespace fenk
