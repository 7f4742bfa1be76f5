// Read reports, read counts and readers of the fenk-backend program: only
// members of a conversation are answered, and counts follow what members read.
#include "backend_program/program_calls.h"

using namespace fenk;
using test::ProgramAnswer;

namespace {

using ReadRoutesTest = test::ProgramRoutesTest;

// Carol belongs to sg_g2001 and not to sg_g2002, so one token covers both the accepted and the
// refused requests.
TEST_F(ReadRoutesTest, MembersOnly) {
    const QByteArray carol = tokenOf("carol", "carol-demo-3");
    struct Case {
        const char* what;
        const char* method;
        QString path;
        Json body;
        int status;
    };
    // A group that exists without carol answers 403, an unknown one 404. The 201 seqs all have the
    // value 1, so the limit counts entries and not distinct seqs.
    const std::vector<Case> cases = {
        {"report in a group of mine", "POST", "/biz/msgs/read", {{"conversationID", "sg_g2001"}}, 200},
        {"report in a group of others", "POST", "/biz/msgs/read", {{"conversationID", "sg_g2002"}}, 403},
        {"counts in a group of others", "POST", "/biz/msgs/read-counts",
         {{"conversationID", "sg_g2002"}, {"seqs", {1}}}, 403},
        {"readers in a group of others", "GET", "/biz/msgs/readers?conversationID=sg_g2002&seq=1", {}, 403},
        {"unknown conversation", "POST", "/biz/msgs/read", {{"conversationID", "sg_none"}}, 404},
        {"too many seqs", "POST", "/biz/msgs/read-counts",
         {{"conversationID", "sg_g2001"}, {"seqs", Json(std::vector<int>(201, 1))}}, 400},
        {"not a seq", "GET", "/biz/msgs/readers?conversationID=sg_g2001&seq=x", {}, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call(c.method, c.path, carol, c.body).status, c.status);
    }
    EXPECT_EQ(call("POST", "/biz/msgs/read", "nope", {{"conversationID", "sg_g2001"}}).status, 401);
}

TEST_F(ReadRoutesTest, CountsAndReadersFollowTheMembersReadSeqs) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    // The entry "x" is not a seq. It is dropped from the answer while the rest is still served,
    // unlike the readers route above, where seq=x is a 400.
    const ProgramAnswer counts = call("POST", "/biz/msgs/read-counts", alice,
                               {{"conversationID", "sg_g2001"}, {"seqs", {1, "x"}}});
    ASSERT_EQ(counts.status, 200) << counts.body.dump();
    EXPECT_EQ(counts.body["total"], 2) << "the other members";
    ASSERT_TRUE(counts.body["counts"].contains("1"));
    EXPECT_FALSE(counts.body["counts"].contains("x"));
    // The number itself depends on what the members have read, so it is not fixed here but
    // compared with the length of the readers list below.
    const qint64 readers = counts.body["counts"]["1"].get<qint64>();

    const ProgramAnswer who = call("GET", "/biz/msgs/readers?conversationID=sg_g2001&seq=1", alice);
    ASSERT_EQ(who.status, 200) << who.body.dump();
    EXPECT_EQ(qint64(who.body["read"].size()), readers);
    // Read and unread together make 2, the same as the total above: each other member is in
    // exactly one list, and alice is in neither.
    EXPECT_EQ(who.body["read"].size() + who.body["unread"].size(), 2u) << "everyone but me";
}

}  // namespace
