// How send errors are classed: the rules alone, then each class as the
// stand-in core produces it, seen from submit.
#include "outbox_fixture.h"

namespace fenk::test {
namespace {

std::exception_ptr imError(const std::string& code, const std::string& message = "text") {
    return std::make_exception_ptr(imsdk::ImError(code, message));
}

TEST(OutboxRules, ClassesOfErrorCodes) {
    struct Case {
        std::exception_ptr error;
        // At most one of these is true in each case below; all false means an error that is
        // neither refused, offline nor repeated.
        bool refusal, offline, repeated;
    };
    // The codes sit at the edges of the ranges: 999 is no refusal but 1000 is, and 19999 is none
    // but 20000 is. Among the offline codes 10002 is a gap. The runtime_error with the text 1000
    // shows that the exception's type counts, not just its text.
    const std::vector<std::pair<const char*, Case>> cases{
        {"999", {imError("999"), false, false, false}},
        {"1000", {imError("1000"), true, false, false}},
        {"9999", {imError("9999"), true, false, false}},
        {"10000", {imError("10000"), false, true, false}},
        {"10001", {imError("10001"), false, true, false}},
        {"10002", {imError("10002"), false, false, false}},
        {"10003", {imError("10003"), false, true, false}},
        {"10004", {imError("10004"), false, true, false}},
        {"10204", {imError("10204"), false, false, true}},
        {"010204 parses but is not the text", {imError("010204"), false, false, false}},
        {"19999", {imError("19999"), false, false, false}},
        {"20000", {imError("20000"), true, false, false}},
        {"desktop", {imError("desktop"), false, false, false}},
        {"not an IM error", {std::make_exception_ptr(std::runtime_error("1000")), false, false, false}},
    };
    for (const auto& [name, c] : cases) {
        EXPECT_EQ(outbox::isRefusal(c.error), c.refusal) << name;
        EXPECT_EQ(outbox::isOfflineCode(c.error), c.offline) << name;
        EXPECT_EQ(outbox::isRepeated(c.error), c.repeated) << name;
    }
}

TEST(OutboxRules, FailReasonIsTheRefusalsTrimmedText) {
    // 1302 lies in the refusal range, so its message may be shown, with the outer spaces cut. A
    // blank message gives nullopt rather than an empty reason.
    EXPECT_EQ(outbox::failReasonOf(imError("1302", "  muted in this group ")),
              QString("muted in this group"));
    EXPECT_EQ(outbox::failReasonOf(imError("1302", "   ")), std::nullopt);
    EXPECT_EQ(outbox::failReasonOf(imError("1302", "")), std::nullopt);
    EXPECT_EQ(outbox::failReasonOf(imError("10002", "busy")), std::nullopt) << "not a refusal";
    EXPECT_EQ(outbox::failReasonOf(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt);
    const auto account = outbox::failReasonOf(std::make_exception_ptr(outbox::AccountChanged()));
    ASSERT_TRUE(account);
    EXPECT_EQ(*account, i18n::t("outbox.accountChanged"));
    // Comparing with t() alone would also pass if t() handed back the bare key, so the key itself
    // is ruled out.
    EXPECT_NE(*account, "outbox.accountChanged") << "the text is in the language packs";
}

TEST(OutboxRules, UploadMessagesArePictureVoiceVideoAndFile) {
    // The loop runs past both ends of 102 to 105, so the neighbours 101 and 106 are checked as not
    // being uploads.
    for (int type = 100; type <= 110; ++type)
        EXPECT_EQ(outbox::isUploadMessage(ImMessage(Json{{"contentType", type}})),
                  type >= 102 && type <= 105)
            << type;
}

// Each class as submit sees it when the core answers the first attempt with it.
TEST_F(OutboxTest, SubmitRaisesRefusalsAndOthersAndQueuesOffline) {
    Outbox& box = start();
    enum Expect { Raised, Queued };
    const std::vector<std::pair<int, Expect>> cases{
        {1000, Raised}, {9999, Raised}, {20000, Raised}, {999, Raised},
        {19999, Raised}, {10000, Queued}, {10003, Queued}};
    for (const auto& [code, expect] : cases) {
        // The core's call list grows over the whole loop, so each case counts from where the last
        // one ended.
        const int before = int(sentIDs().size());
        // Scripts a single error, which the direct attempt uses up; a later attempt from the queue
        // gets the core's normal answer.
        failSends(code, "server text");
        const ImMessage m = text("hi");
        if (expect == Raised) {
            try {
                await(box.submit(m, QString("bob")));
                ADD_FAILURE() << code << " did not raise";
            } catch (const imsdk::ImError& e) {
                EXPECT_EQ(e.code(), std::to_string(code));
            }
            EXPECT_EQ(box.queued(), 0) << code;
        } else {
            EXPECT_EQ(await(box.submit(m, QString("bob"))), std::nullopt) << code;
            EXPECT_EQ(box.queued(), 1) << code;
            EXPECT_TRUE(box.has(QString::fromStdString(m.clientMsgID())));
            // Runs the queue now, so the message leaves before the next case expects its own
            // count.
            await(box.flush());
            EXPECT_EQ(box.queued(), 0);
        }
        // A raised code such as 1000 adds one call; a queued one such as 10000 adds two, the
        // direct attempt and the one made by flush.
        EXPECT_EQ(int(sentIDs().size()), before + (expect == Queued ? 2 : 1))
            << code << ": a text is tried once directly";
    }
    // Raised errors reach only the caller of submit; the failed signal stays silent for them.
    EXPECT_TRUE(events.failed.empty());
    EXPECT_EQ(events.sent.size(), 2u) << "the queued ones went out through the queue run";
}

TEST_F(OutboxTest, DirectSendIsBurnTaggedWithAPushInfoThatHidesTheContent) {
    Outbox& box = start();
    backend.server.replyJson("GET", "/biz/burn/bob", {{"seconds", 30}});
    // The burn setting has to be loaded before submit, as the message is tagged from it on the way
    // out.
    await(im->burn().load("bob"));
    const ImMessage m = text("secret");
    const auto sent = await(box.submit(m, QString("bob")));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->clientMsgID(), m.clientMsgID());
    EXPECT_EQ(sent->status(), imsdk::kMsgSent);
    EXPECT_EQ(burn::burnSecondsOf(sent->json()), 30) << "tagged before sending";
    const auto calls = stub().calls("send_message");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["args"]["userID"], "bob");
    EXPECT_EQ(calls[0]["args"]["groupID"], "");
    EXPECT_EQ(calls[0]["args"]["isOnlineOnly"], 0);
    // The push info travels as JSON text inside the arguments, so it is parsed before its fields
    // are compared. Its desc is the general preview text, not the word secret.
    const Json push = Json::parse(calls[0]["args"]["offlinePushInfo"].get<std::string>());
    EXPECT_EQ(push["desc"], i18n::t("chat.burn.preview").toStdString());
    EXPECT_EQ(push["ex"], "fenk.burn");
    EXPECT_TRUE(events.sent.empty()) << "a direct send answers the caller, not the stream";
}

}  // namespace
}  // namespace fenk::test
