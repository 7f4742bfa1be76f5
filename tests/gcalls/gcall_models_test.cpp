// The group-call records read from the wire, the error codes and texts, and
// the two SDP helpers of the media layer.
#include "api/errors.h"
#include "gcalls/gcall_api.h"
#include "gcalls/gcall_grid.h"
#include "gcalls/gcall_models.h"
#include "services/i18n.h"

#include <gtest/gtest.h>

namespace fenk::gcalls {
namespace {

using namespace gcall_models;

// Packs a server refusal the way the error helpers take it, as an exception_ptr. The default
// message is what gcallErrText falls back to when neither body nor status gives a known code.
std::exception_ptr biz(int status, Json body, QString message = QStringLiteral("server says no")) {
    return std::make_exception_ptr(api::BizException(status, message, std::move(body)));
}

// Each value goes through all three readers. readMs takes small positive numbers as seconds and
// large ones as milliseconds: 1'700'000'000 is multiplied by 1000, 1'700'000'000'000 stays. A
// fraction is cut first, so 12.9 gives 12 and then 12'000; -5 is not scaled. Text counts as a
// number only when all of it is one, so "42" reads as 42 and "4x" as 0.
TEST(GcallModelsTest, ValueReaders) {
    struct Case {
        Json value;
        qint64 asInt, asMs;
        const char* asStr;
    };
    const std::vector<Case> cases = {
        {Json(1'700'000'000), 1'700'000'000, 1'700'000'000'000, "1700000000"},
        {Json(1'700'000'000'000), 1'700'000'000'000, 1'700'000'000'000, "1700000000000"},
        {Json(0), 0, 0, "0"},
        {Json(-5), -5, -5, "-5"},
        {Json(12.9), 12, 12'000, "12.9"},
        {Json("42"), 42, 42'000, "42"},
        {Json("4x"), 0, 0, "4x"},
        {Json(nullptr), 0, 0, ""},
        {Json::array({1}), 0, 0, "[1]"},
        {Json(true), 0, 0, "true"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readInt(c.value), c.asInt) << c.value.dump();
        EXPECT_EQ(readMs(c.value), c.asMs) << c.value.dump();
        EXPECT_EQ(readStr(c.value), QString::fromUtf8(c.asStr)) << c.value.dump();
    }
    EXPECT_TRUE(readObj(Json("{\"a\":1}")).is_object());
    EXPECT_TRUE(readObj(Json("\"{\\\"a\\\":1}\"")).is_object()) << "text nested in text";
    EXPECT_TRUE(readObj(Json("not json")).is_null());
    EXPECT_TRUE(readObj(Json(5)).is_null());
    // The padding is valid JSON around an empty object, so it is the 300 KiB size and not the
    // syntax that gives null here.
    EXPECT_TRUE(readObj(Json(std::string(300 * 1024, ' ') + "{}")).is_null()) << "oversized text";
}

TEST(GcallModelsTest, ViewAndParticipants) {
    // Four entries, of which two survive: a numeric uid is turned into text, the empty uid and the
    // bare "u9" are dropped. The order is kept, so index 0 below is 12345.
    Json people = Json::array();
    people.push_back(Json{{"uid", 12345}, {"cam", "true"}, {"kinds", Json::array({"audio", 7})}});
    people.push_back(Json{{"uid", ""}});
    people.push_back(Json("u9"));
    people.push_back(Json{{"uid", "u2"}, {"mic", false}, {"cam", true}, {"screen", true}, {"joinedAt", 5}});
    Json call = Json::object();
    call["callID"] = "c1";
    call["groupID"] = "g1";
    call["media"] = "video";
    call["createdAt"] = 1'700'000'000;
    // A limit sent as text still reads as the number 9.
    call["max"] = "9";
    call["participants"] = people;
    const auto v = GcallView::fromJson(call);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->media, "video");
    EXPECT_EQ(v->createdAt, 1'700'000'000'000);
    EXPECT_EQ(v->max, 9);
    ASSERT_EQ(v->participants.size(), 2u) << "an empty uid and a non-map entry are skipped";
    const GcallPeer& first = v->participants[0];
    EXPECT_EQ(first.uid, "12345");
    EXPECT_TRUE(first.mic) << "a missing mic reads as on";
    EXPECT_FALSE(first.cam) << "a text \"true\" is no camera";
    EXPECT_EQ(first.kinds, (QStringList{"audio", "7"}));
    EXPECT_EQ(v->people(), 2) << "no count: the listed people";
    ASSERT_TRUE(v->sharer());
    // Only u2 has screen set, so it is the sharer.
    EXPECT_EQ(v->sharer()->uid, "u2");
    // joinedAt follows the same seconds rule as createdAt: 5 becomes 5000 ms.
    EXPECT_EQ(v->peer("u2")->joinedAt, 5000);
    EXPECT_FALSE(v->peer("nobody"));
    // Readers never fail: a call id is all a view needs.
    for (const Json& bad : {Json(nullptr), Json(5), Json{{"callID", ""}}, Json::array(), Json("x")})
        EXPECT_FALSE(GcallView::fromJson(bad)) << bad.dump();
    // Media is matched by exact case, so "VIDEO" falls back to voice, and a participants value
    // that is no list does not cost the view.
    EXPECT_EQ(GcallView::fromJson(Json{{"callID", "c"}, {"media", "VIDEO"}, {"participants", "x"}})->media, "voice");

    // Flags must be real booleans. The text "true" leaves adminOnly at false and the number 0
    // leaves canStart at true, so a wrong type gives the default and not its truth value.
    const GcallGroup g = GcallGroup::fromJson(Json{{"adminOnly", "true"}, {"canStart", 0}, {"maxVideo", 4}});
    EXPECT_FALSE(g.adminOnly);
    EXPECT_TRUE(g.canStart);
    EXPECT_EQ(g.maxVideo, 4);
    EXPECT_FALSE(g.call);
}

// A notice needs the key "fenk.gcall" and data that names the call. It may come plain, as text
// under "detail", or with its data as text.
TEST(GcallModelsTest, Notices) {
    const Json data = {{"kind", "ring"}, {"callID", "c1"}, {"groupID", "g1"}, {"from", "u1"},
                       {"for", "u2"},    {"ringSeconds", 20}, {"media", "video"}};
    const Json notice = {{"key", "fenk.gcall"}, {"data", data}};
    const auto whole = parseGcallNotice(notice.dump());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->forUser, "u2");
    EXPECT_EQ(whole->ringSeconds, 20);
    EXPECT_EQ(whole->media, "video");
    const auto wrapped = parseGcallNotice(Json{{"detail", notice.dump()}}.dump());
    ASSERT_TRUE(wrapped) << "the whole notice as text in \"detail\"";
    EXPECT_EQ(wrapped->callID, "c1");
    EXPECT_FALSE(parseGcallNotice(Json{{"detail", notice}}.dump())) << "an object detail is not unwrapped";
    const auto dataAsText = parseGcallNotice(Json{{"key", "fenk.gcall"}, {"data", data.dump()}}.dump());
    EXPECT_TRUE(dataAsText);
    // In turn: a foreign key, no data at all, data with a kind but no ids, and JSON that is no
    // object.
    for (const Json& bad : {Json{{"key", "fenk.call"}, {"data", data}}, Json{{"key", "fenk.gcall"}},
                            Json{{"key", "fenk.gcall"}, {"data", {{"kind", "ring"}}}}, Json(5)})
        EXPECT_FALSE(parseGcallNotice(bad.dump())) << bad.dump();
}

// The code is looked for in the body first, under "code", "error" or "reason", and an unknown word
// is passed over: "weird" with error "sfu" gives sfu. Then the status decides, as 410 does for
// ended and 503 for unavailable. With no code left, the text is the server's message, or the
// general failure text when that is empty.
TEST(GcallModelsTest, ErrorCodesAndTexts) {
    struct Case {
        std::exception_ptr error;
        const char* code;
        QString text;
    };
    // Expected texts come from the same lookup as the real ones, so the cases pin the key and its
    // numbers and not the wording.
    const QString full9 = i18n::t("gcall.err.full", {{"n", 9}});
    const std::vector<Case> cases = {
        {biz(403, {{"error", "full"}, {"max", 9}}), "full", full9},
        {biz(403, {{"code", "cam_full"}}), "cam_full", i18n::t("gcall.err.cam_fullNoN")},
        {biz(403, {{"code", "cam_full"}, {"maxVideo", 4}}), "cam_full", i18n::t("gcall.err.cam_full", {{"n", 4}})},
        {biz(500, {{"code", "weird"}, {"error", "sfu"}}), "sfu", i18n::t("gcall.err.sfu")},
        {biz(410, {{"code", "weird"}}), "ended", i18n::t("gcall.err.ended")},
        {biz(503, Json::object()), "unavailable", i18n::t("gcall.err.unavailable")},
        {biz(409, {{"reason", "other_device"}}), "other_device", i18n::t("gcall.otherDevice")},
        {biz(500, {{"code", "weird"}}, QStringLiteral("disk on fire")), "", i18n::tServer("disk on fire")},
        {biz(500, Json::object(), QString()), "", i18n::t("gcall.err.failed")},
        // A server without the group-call routes: its routing text is never shown.
        {biz(404, {{"error", "no route"}}, QStringLiteral("no route")), "", i18n::t("gcall.err.unavailable")},
        {biz(405, {{"error", "method not allowed"}}, QStringLiteral("method not allowed")), "",
         i18n::t("gcall.err.unavailable")},
        {biz(404, Json::object(), QStringLiteral("no such call")), "", i18n::tServer("no such call")},
        {std::make_exception_ptr(std::runtime_error("x")), "", i18n::t("gcall.err.failed")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gcallErrCode(c.error), QString::fromUtf8(c.code)) << c.code;
        // The 3 and 0 are the caller's own limits. In the first case the body's max of 9 beats the
        // 3; for cam_full without maxVideo the 0 means no known limit, so the text without a
        // number is used.
        EXPECT_EQ(gcallErrText(c.error, 3, 0), c.text) << c.code;
    }
    EXPECT_EQ(gcallErrText(biz(403, {{"error", "full"}}), 5), i18n::t("gcall.err.full", {{"n", 5}}))
        << "the caller's limit when the body has none";
    // A limit of 0 is never shown as a number.
    EXPECT_EQ(gcallCodeText("full", 0, 0), i18n::t("gcall.err.fullNoN"));
    EXPECT_EQ(gcallCodeText("rate", 0), i18n::t("gcall.err.rate"));
    EXPECT_EQ(gcallCodeText("nonsense", 0), i18n::t("gcall.err.failed"));
}

TEST(GcallModelsTest, SdpHelpers) {
    using gcall_api::sdpIn;
    // A description may be plain text or an object holding "sdp". An empty or wrongly typed value
    // is passed over for the next key, so "sdp": "" gives way to "answer"; when nothing usable is
    // left, the result is empty.
    EXPECT_EQ(sdpIn(Json{{"answer", {{"sdp", "inner"}}}}), "inner");
    EXPECT_EQ(sdpIn(Json{{"sdp", ""}, {"answer", "text"}}), "text");
    EXPECT_EQ(sdpIn(Json{{"sessionDescription", "s"}, {"offer", "o"}}), "s");
    EXPECT_FALSE(sdpIn(Json{{"sdp", 5}, {"answer", {{"sdp", ""}}}}));
    EXPECT_FALSE(sdpIn(Json("sdp")));

    // Four sections, each there for one rule: a normal one, one with bare line feeds and the msid
    // ahead of a padded mid, one whose msid has a single word and so names no track, and one that
    // repeats trackA.
    const QString sdp = QStringLiteral(
        "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\n"
        "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=msid:s1 trackA\r\n"
        "m=video 9 UDP/TLS/RTP/SAVPF 96\na=msid:s1 trackB\na=mid: 1 \n"
        "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:2\r\na=msid:lonely\r\n"
        "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:3\r\na=msid:s2 trackA\r\n");
    // The map goes from track id, the second word of the msid, to mid. Mid 0 is replaced by 3 and
    // mid 2 has no track, which leaves two entries.
    const auto mids = gcall_api::midsFromSdp(sdp);
    EXPECT_EQ(mids.size(), 2);
    EXPECT_EQ(mids.value("trackA"), "3") << "a later section with the same track wins";
    EXPECT_EQ(mids.value("trackB"), "1") << "mids are trimmed, \\n breaks count";
    EXPECT_TRUE(gcall_api::midsFromSdp(QString()).isEmpty());
}

// A flag that was not given must be absent and not false, since false is itself a value that gets
// sent. The dumped texts are compared, so the key order mic, screen, live is checked as well.
TEST(GcallModelsTest, StateBodyHoldsOnlyGivenFlags) {
    EXPECT_EQ(GcallApi::stateBody({.cam = false}).dump(), R"({"cam":false})");
    EXPECT_EQ(GcallApi::stateBody({}).dump(), "{}");
    EXPECT_EQ(GcallApi::stateBody({.mic = true, .screen = false, .live = true}).dump(),
              R"({"mic":true,"screen":false,"live":true})");
}

}  // namespace
}  // namespace fenk::gcalls

namespace fenk::gcalls {
namespace {

// Rows are the count divided by the columns, rounded up: 5 people in 4 columns need 2 rows, 50
// need 13. An empty call still gets one cell. The first of the three flags turns on between 16 and
// 17 people, where a 4 by 4 grid is full. Sharing puts everyone in a single column and turns on
// all three flags even for 3 people.
TEST(GcallGridTest, ColumnsRowsAndStage) {
    struct Case {
        int count;
        bool sharing;
        GcallLayout want;
    };
    const std::vector<Case> cases = {
        {0, false, {1, 1, false, false, false}}, {1, false, {1, 1, false, false, false}},
        {2, false, {2, 1, false, false, false}}, {3, false, {2, 2, false, false, false}},
        {4, false, {2, 2, false, false, false}}, {5, false, {4, 2, false, false, false}},
        {16, false, {4, 4, false, false, false}}, {17, false, {4, 5, true, false, false}},
        {50, false, {4, 13, true, false, false}}, {3, true, {1, 3, true, true, true}},
    };
    for (const Case& c : cases) {
        const GcallLayout got = gcall_grid::gcallLayout(c.count, c.sharing);
        EXPECT_EQ(got.cols, c.want.cols) << c.count;
        EXPECT_EQ(got.rows, c.want.rows) << c.count;
        EXPECT_EQ(got.scroll, c.want.scroll) << c.count;
        EXPECT_EQ(got.stage, c.want.stage) << c.count;
        EXPECT_EQ(got.side, c.want.side) << c.count;
    }
}

}  // namespace
}  // namespace fenk::gcalls
