// Finding a person by phone on the fenk-backend program: the number as stored
// (area code and number), with spaces and dashes, or an 11-digit mobile
// number typed without its area code, all find the account.
#include "backend_program/program_calls.h"

#include "api/auth_api.h"
#include "api/biz_api.h"

using namespace fenk;
using fenk::test::await;
using fenk::test::kProgramDeadline;

namespace {

class UserLookupTest : public fenk::test::ProgramRoutesTest {};

TEST_F(UserLookupTest, APhoneNumberFindsItsAccountWithOrWithoutTheAreaCode) {
    api::AuthApi auth(QStringLiteral("device-lookup"));
    const api::AuthResult alice = await(auth.loginWith({"alice", "alice-demo-1", {}, {}}), kProgramDeadline);
    const api::AuthResult bob = await(auth.loginWith({"bob", "bob-demo-2", {}, {}}), kProgramDeadline);
    api::BizApi asAlice([&] { return alice.imToken; }, [&] { return alice.chatToken; });
    api::BizApi asBob([&] { return bob.imToken; }, [&] { return bob.chatToken; });
    await(asAlice.changeContact({{"areaCode", "+86"},
                                 {"phoneNumber", "13800138000"},
                                 {"password", api::md5Hex("alice-demo-1").toStdString()}}),
          kProgramDeadline);

    struct Case {
        const char* typed;
        bool found;
    };
    for (const Case& c : {Case{"+8613800138000", true}, Case{"13800138000", true}, Case{"138 0013-8000", true},
                          Case{"(138) 0013 8000", true}, Case{"13800138001", false}, Case{"3800138000", false},
                          Case{"+13800138000", false}}) {
        SCOPED_TRACE(c.typed);
        const auto user = await(asBob.lookup(c.typed), kProgramDeadline);
        EXPECT_EQ(user.has_value(), c.found);
        if (user) {
            EXPECT_EQ(user->userID, "u1001");
        }
    }
}

}  // namespace
