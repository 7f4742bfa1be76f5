// The pure rules around a call: notices, records, durations, ringtone
// choices and the ringer's newest-request-wins.
#include "calls/call_event.h"
#include "calls/call_record.h"
#include "calls/ringtone_prefs.h"
#include "calls/ringtones.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace fenk;
using namespace fenk::calls;

// Checks the logic around a call without a server or real sound: reading notices and call records,
// formatting durations, choosing and synthesising ringtones, and ordering play requests. Parsers
// are given valid, oddly typed and broken input, and must answer with a value, a fallback or
// nothing. The tone tests run on an in-memory store, while the ringer test puts a recording player
// into the shared Ringer and must pump events, since playing is prepared asynchronously.
TEST(CallNotice, ParsesEveryShapeAndRefusesTheRest) {
    // Passed as a string, this becomes a JSON string value, so the parser has to decode the text
    // before it can look for the key.
    const std::string whole = R"({"key":"fenk.call","data":{"kind":"ring","callID":"c1","from":"u1","media":"video","for":"u2"}})";
    auto e = call_service::parseCallNotice(whole);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind, "ring");
    EXPECT_EQ(e->media, "video");
    EXPECT_EQ(e->forUser, "u2");
    // The same inside "detail" as text, and data given as text.
    const Json detail = {{"detail", Json{{"key", "fenk.call"}, {"data", R"({"kind":"ended","callID":"c2"})"}}.dump()}};
    e = call_service::parseCallNotice(detail);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->callID, "c2");
    EXPECT_TRUE(e->reason.isEmpty());
    // A number is held in its text form.
    e = call_service::parseCallNotice(Json{{"key", "fenk.call"}, {"data", {{"kind", "signal"}, {"callID", 7}}}});
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->callID, "7");
    // Each entry breaks one thing: text that is not JSON, a bare number, another key with a valid
    // id, a missing callID, data that decodes to an array, and a cut-off detail.
    for (const Json& bad : {Json("not json"), Json(5), Json{{"key", "fenk.gcall"}, {"data", {{"callID", "c"}}}},
                            Json{{"key", "fenk.call"}, {"data", {{"kind", "ring"}}}},
                            Json{{"key", "fenk.call"}, {"data", "[1,2]"}}, Json{{"detail", "{"}}})
        EXPECT_FALSE(call_service::parseCallNotice(bad).has_value()) << bad.dump();
}

TEST(CallRecord, ParsesTextsAndColours) {
    using namespace call_record;
    // Fractions of a second are cut off, not rounded: 61.9 gives 61.
    auto r = parseCallRecordData(std::string(R"({"type":"fenk.call","result":"done","secs":61.9,"kind":"video"})"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->secs, 61);
    EXPECT_EQ(r->kind, "video");
    // Bad fields do not cost the record: a negative length becomes 0 and an unknown kind becomes
    // voice.
    r = parseCallRecordData(std::string(R"({"type":"fenk.call","result":"missed","secs":-4,"kind":"x"})"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->secs, 0);
    EXPECT_EQ(r->kind, "voice");
    EXPECT_EQ(parseCallRecordData(std::string(R"({"type":"fenk.call","result":"done","secs":"9"})"))->secs, 0);
    // A result outside the seven is no record; so is another type or no data.
    EXPECT_FALSE(parseCallRecordData(std::string(R"({"type":"fenk.call","result":"lost"})")).has_value());
    // The note contains "fenk.call", so searching the text for that marker is not enough; the type
    // field decides.
    EXPECT_FALSE(parseCallRecordData(std::string(R"({"type":"other","result":"done","note":"fenk.call"})")).has_value());
    EXPECT_FALSE(parseCallRecordData(std::nullopt).has_value());
    EXPECT_FALSE(parseCallRecordData(std::string("fenk.call {")).has_value());

    // The second argument tells whether the call was mine: a canceled call counts as missed only
    // for the other side, and the text differs in the same way.
    const CallRecord canceled{QStringLiteral("voice"), QStringLiteral("canceled"), 0};
    EXPECT_TRUE(callMissedForMe(canceled, false));
    EXPECT_FALSE(callMissedForMe(canceled, true));
    EXPECT_FALSE(callMissedForMe({QStringLiteral("voice"), QStringLiteral("declined"), 0}, false));
    EXPECT_EQ(callRecordText(canceled, true), i18n::t("call.record.canceledMe"));
    EXPECT_EQ(callRecordText(canceled, false), i18n::t("call.record.canceledOther"));

    // The data has no kind, so the summary below must fall back to the voice text.
    const Json message = {{"contentType", 110}, {"sendID", "u1"},
                          {"customElem", {{"data", R"({"type":"fenk.call","result":"done","secs":5})"}}}};
    const auto summary = callRecordSummary(message, QStringLiteral("u1"));
    ASSERT_TRUE(summary.has_value());
    EXPECT_TRUE(summary->startsWith(i18n::t("call.summary.voice")));
    EXPECT_TRUE(summary->contains("0:05"));
    // Only contentType changes, so the refusal cannot come from the record data.
    Json text = message;
    text["contentType"] = 101;
    EXPECT_FALSE(callRecordSummary(text, QStringLiteral("u1")).has_value());
}

TEST(CallRecord, Durations) {
    using call_record::callDuration;
    // Hours appear from 3600 on: 3599 is still 59:59, while 3723 = 3600 + 2 * 60 + 3 gives
    // 1:02:03. Negative lengths show as zero.
    const std::vector<std::pair<qint64, const char*>> cases = {
        {-3, "0:00"}, {0, "0:00"}, {5, "0:05"}, {750, "12:30"}, {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"}};
    for (const auto& [secs, text] : cases) EXPECT_EQ(callDuration(secs), text) << secs;
}

TEST(Ringtones, ChoicesKeepOnlyTheTenTones) {
    MemoryPreferences store;
    store.setString("fenk.call.ringtone", "system");
    store.setString("fenk.call.ringtone.u7", "handbells");
    store.setString("fenk.call.ringtone.u8", "gone_tone");
    store.setString("fenk.call.mine", "c1");
    RingtonePrefs prefs(&store);
    // The stored "system" is not a known tone, so reading already falls back to the default before
    // any cleanup.
    EXPECT_EQ(prefs.global(), "moonlit_night");
    // The two are the global "system" and u8's "gone_tone". The "handbells" choice stays, and so
    // does fenk.call.mine, which shares the prefix but holds no tone.
    EXPECT_EQ(prefs.dropRetired(), 2);
    EXPECT_FALSE(store.contains("fenk.call.ringtone"));
    EXPECT_TRUE(store.contains("fenk.call.mine"));
    EXPECT_EQ(prefs.toneFor("u7"), "handbells");
    // With its own entry gone, u8 follows the global choice, so the setGlobal below changes its
    // tone too.
    EXPECT_EQ(prefs.toneFor("u8"), "moonlit_night");
    prefs.setGlobal("clear_ping");
    EXPECT_EQ(prefs.toneFor("u8"), "clear_ping");
    // The default row of a friend's page removes the friend's own tone.
    prefs.setFriend("u7", "");
    EXPECT_FALSE(store.contains("fenk.call.ringtone.u7"));
    EXPECT_EQ(prefs.toneFor("u7"), "clear_ping");
}

TEST(Ringtones, SoundsAreMadeHereAndSmall) {
    for (const QString& id : ringtones::toneIDs()) {
        const QByteArray wav = ringtones::synthesise(ringtones::toneAsset(id));
        EXPECT_TRUE(wav.startsWith("RIFF")) << id.toStdString();
        // The limit is 204800 bytes for each tone.
        EXPECT_LT(wav.size(), 200 * 1024) << id.toStdString();
    }
    EXPECT_TRUE(ringtones::synthesise(ringtones::ringbackAsset()).startsWith("RIFF"));
    // An unknown asset yields empty bytes, which callers can test for.
    EXPECT_TRUE(ringtones::synthesise("assets/ringtones/none.wav").isEmpty());
    EXPECT_TRUE(ringtones::knownTone("retro_bells"));
    EXPECT_FALSE(ringtones::knownTone("system"));
}

namespace {

// Joins file and loop flag into one string, so a single comparison checks both.
struct RecordingPlayer final : RingPlayer {
    QStringList played;
    int stops = 0;
    void play(const QString& file, bool loop) override { played << file + (loop ? " loop" : " once"); }
    void stop() override { ++stops; }
};

}  // namespace

TEST(Ringtones, TheNewestRequestWins) {
    auto player = std::make_shared<RecordingPlayer>();
    Ringer& ringer = Ringer::I();
    ringer.setPlayer(player);
    ringer.play("dawn_piano", false);
    ringer.play("handbells", false);  // before the first one was ready
    EXPECT_TRUE(test::waitUntil([&] { return !player->played.isEmpty(); }));
    // Gives a late first request the chance to reach the player; without this turn, a count of one
    // would prove little.
    test::processEvents();
    ASSERT_EQ(player->played.size(), 1);
    EXPECT_TRUE(player->played[0].endsWith("handbells.wav once"));
    ringer.play("clear_ping");
    ringer.stop();  // a stop while the play prepares: no sound at all
    test::processEvents();
    EXPECT_EQ(player->played.size(), 1);
    EXPECT_TRUE(ringer.playing().isEmpty());
    // An unknown id still rings, with the default tone, and leaving out the second argument means
    // looping.
    ringer.play("unknown");
    EXPECT_TRUE(test::waitUntil([&] { return player->played.size() == 2; }));
    EXPECT_TRUE(player->played[1].endsWith("moonlit_night.wav loop"));
    // The Ringer is shared by the whole process, so the player is taken out again before the next
    // test.
    ringer.setPlayer(nullptr);
}
