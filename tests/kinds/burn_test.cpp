/*
 * Exercises messages that delete themselves: the time set for each chat, the countdown, the sweep
 * that removes due messages, keeping a message, and view-once openings. BurnWorld stands in for
 * the back end and the message store and records what gets deleted, while a fake clock drives the
 * countdowns. Tests that run timers call attach for the account first, then start or open
 * messages, then advance the clock and read the recorded deletions. The throttle for screenshot
 * tips is tested at the end with its own time source.
 */
#include "im/kinds/burn.h"
#include "engine/fake_clock.h"
#include "im/kinds/screen_guard.h"
#include "kinds_fixtures.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

#include <map>

using namespace fenk;
using fenk::test::customMsg;
using fenk::test::textMsg;
using fenk::test::tr;
using fenk::test::withEx;

namespace {
// The back-end and IM-store side of Burn, in memory.
struct BurnWorld {
    std::optional<QString> user = QString("me");
    bool enabled = true;
    int serverSeconds = 0;
    bool failRemote = false;
    std::map<QString, std::vector<Json>> store;  // conversation id -> messages
    std::vector<std::pair<QString, QList<qint64>>> remoteDeleted;
    QStringList localDeleted;
    kinds::KindPrefs prefs = kinds::KindPrefs::memory();

    // The lambdas keep a pointer to this object, so a test can change a field at any moment and
    // Burn sees it on the next call. The world must therefore outlive the Burn built from it, and
    // the tests declare it first.
    Burn::Deps deps() {
        Burn::Deps d;
        d.currentUser = [this] { return user; };
        d.burnEnabled = [this] { return enabled; };
        d.fetchSeconds = [this](QString) -> QCoro::Task<int> { co_return serverSeconds; };
        d.saveSeconds = [this](QString, int s) -> QCoro::Task<void> {
            // A negative time plays the part of a refusal and throws before anything is saved.
            if (s < 0) throw std::runtime_error("refused");
            serverSeconds = s;
            co_return;
        };
        d.deleteRemote = [this](QString conv, QList<qint64> seqs) -> QCoro::Task<void> {
            if (failRemote) throw std::runtime_error("server error");
            remoteDeleted.emplace_back(conv, seqs);
            co_return;
        };
        d.deleteLocal = [this](QString, QString id) -> QCoro::Task<void> {
            localDeleted << id;
            co_return;
        };
        d.find = [this](QString conv, QStringList ids) -> QCoro::Task<std::vector<Json>> {
            std::vector<Json> out;
            // An unknown conversation gives an empty list, since the map creates the missing entry
            // on access.
            for (const Json& m : store[conv])
                if (ids.contains(kinds::clientMsgID(m))) out.push_back(m);
            co_return out;
        };
        return d;
    }
};

// Builds a burn message between "me" and "b". Whichever side sends it, it belongs to the
// conversation si_b_me. The id serves as the text too, and a seq of 0 stands for a message that
// has no number yet.
Json burnText(const std::string& id, int seconds, const std::string& from = "me", qint64 seq = 5) {
    Json m = withEx(textMsg(id, from, from == "me" ? "b" : "me"), {{"burn", seconds}});
    m["clientMsgID"] = id;
    m["seq"] = seq;
    m["isRead"] = true;
    return m;
}
}  // namespace

TEST(BurnRules, ExOptionsAndPayloads) {
    // The old value is replaced in place, so the other keys and their order survive. Text that is
    // not JSON is given up and a new object is written.
    EXPECT_EQ(burn::exWithBurn(std::string(R"({"a":1,"burn":5,"z":2})"), 30),
              R"({"a":1,"burn":30,"z":2})");
    EXPECT_EQ(burn::exWithBurn(std::string("not json"), 10), R"({"burn":10})");
    EXPECT_EQ(burn::exWithOnce(std::nullopt), R"({"once":true})");

    struct Case {
        const char* name;
        Json msg;
        std::optional<int> notice;
        bool tip;
    };
    // A notice value comes only from the fenk.burn type, and unusable seconds count as 0, which
    // means off: -5 and the text "30" both give 0, while 12.9 is cut to 12. The other kinds can
    // still be tips, but a keep message needs an id for that.
    const std::vector<Case> cases = {
        {"burn time", customMsg({{"type", "fenk.burn"}, {"seconds", 30}}), 30, true},
        {"negative reads off", customMsg({{"type", "fenk.burn"}, {"seconds", -5}}), 0, true},
        {"text reads off", customMsg({{"type", "fenk.burn"}, {"seconds", "30"}}), 0, true},
        {"fraction truncated", customMsg({{"type", "fenk.burn"}, {"seconds", 12.9}}), 12, true},
        {"screenshot", customMsg({{"type", "fenk.burn.shot"}}), std::nullopt, true},
        {"keep", customMsg({{"type", "fenk.burn.keep"}, {"id", "x"}, {"keep", true}}), std::nullopt,
         true},
        {"keep without id", customMsg({{"type", "fenk.burn.keep"}, {"id", ""}}), std::nullopt,
         false},
        {"text message", textMsg("fenk.burn"), std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(burn::burnNoticeOf(c.msg), c.notice) << c.name;
        EXPECT_EQ(burn::isBurnTip(c.msg), c.tip) << c.name;
    }
    EXPECT_EQ(burn::burnKeepData("m1", false),
              R"({"type":"fenk.burn.keep","id":"m1","keep":false})");
}

TEST(BurnRules, LabelsAndMenus) {
    // Times without a wording of their own are composed: 120 divides evenly into 2 minutes, while
    // 90 does not and stays in seconds.
    const std::vector<std::pair<int, QString>> labels = {{0, tr("chat.burn.off")},
                                                         {10, tr("chat.burn.s10")},
                                                         {300, tr("chat.burn.m5")},
                                                         {120, "2 min"},
                                                         {90, "90 s"}};
    for (const auto& [seconds, label] : labels)
        EXPECT_EQ(burn::burnLabel(seconds), label) << seconds;

    const Json tip = customMsg({{"type", "fenk.burn"}, {"seconds", 60}}, "me");
    EXPECT_EQ(burn::burnTipTextOf(tip, QString("me")),
              tr("chat.burn.tipOnMe", {{"name", "Bea"}, {"time", tr("chat.burn.m1")}}));
    Json shot = customMsg({{"type", "fenk.burn.shot"}}, "b");
    // With an empty nickname the tip falls back to a general word for the other person.
    shot["senderNickname"] = "";
    EXPECT_EQ(burn::burnTipTextOf(shot, QString("me")),
              tr("chat.burn.shotOther", {{"name", tr("im.serviceText.other")}}));

    Json burnMsg = burnText("k", 10);
    EXPECT_EQ(burn::keepMenuId(burnMsg, false), "keep");
    EXPECT_EQ(burn::keepMenuId(burnMsg, true), "unkeep");
    // A view-once message offers neither keep nor unkeep, even when it has a burn time as well.
    EXPECT_EQ(burn::keepMenuId(withEx(burnMsg, {{"burn", 10}, {"once", true}}), false),
              std::nullopt);

    struct Offer {
        bool enabled, bot, group;
        const char* peer;
        bool expected;
    };
    // The first row is the one that passes, and each later row changes a single thing in it: the
    // switch, bot, group, an empty peer, or one of two service accounts.
    const std::vector<Offer> offers = {
        {true, false, false, "b", true},          {false, false, false, "b", false},
        {true, true, false, "b", false},          {true, false, true, "b", false},
        {true, false, false, "", false},          {true, false, false, "fenkservice", false},
        {true, false, false, "fenknotice", false}};
    for (const Offer& o : offers)
        EXPECT_EQ(burn::burnOffered(o.enabled, o.bot, o.group, o.peer), o.expected) << o.peer;
}

TEST(Burn, TagsOutgoingMessagesOfBurnChats) {
    BurnWorld world;
    Burn b(world.deps());
    b.setPrefs(&world.prefs);
    world.serverSeconds = 30;
    // The time is fetched by peer id but read by conversation id, which holds both user ids in
    // sorted order: "b" comes before "me".
    test::await(b.load("b"));
    ASSERT_EQ(b.secondsFor("si_b_me"), 30);

    // The burn time is added beside what the message already carries in ex.
    Json m = withEx(textMsg("hi", "me", "b"), {{"x", 1}});
    b.tag(m, "b", "");
    EXPECT_EQ(m["ex"], R"({"x":1,"burn":30})");

    Json tip = customMsg({{"type", "fenk.burn.shot"}}, "me");
    b.tag(tip, "b", "");
    EXPECT_FALSE(tip.contains("ex")) << "a burn tip is never tagged";

    Json group = textMsg("hi", "me", "b");
    b.tag(group, "b", "g1");
    EXPECT_FALSE(group.contains("ex")) << "a group message is never tagged";

    // The switch is asked on each call and does not erase the stored time. That is why 30 is back
    // further down, as soon as it is on again, without another load.
    world.enabled = false;
    EXPECT_EQ(b.secondsFor("si_b_me"), 0);
    Json off = textMsg("hi", "me", "b");
    b.tag(off, "b", "");
    EXPECT_FALSE(off.contains("ex")) << "burn switched off on the server";

    // The notification gets a general preview text in place of the message's own, so a burning
    // message is not spelled out there. Ordinary messages get an empty PushInfo, which changes
    // nothing.
    EXPECT_EQ(b.pushInfo(withEx(textMsg("x"), {{"burn", 5}})),
              (burn::PushInfo{"", tr("chat.burn.preview"), "fenk.burn"}));
    EXPECT_EQ(b.pushInfo(textMsg("x")), burn::PushInfo{});

    world.enabled = true;
    // The back end is asked first and the local value follows only on success. The refusal reaches
    // the caller as an exception.
    EXPECT_THROW(test::await(b.change("b", -1)), std::runtime_error);
    EXPECT_EQ(b.secondsFor("si_b_me"), 30) << "a refused change stores nothing";
    test::await(b.change("b", 60));
    EXPECT_EQ(b.secondsFor("si_b_me"), 60);
}

TEST(Burn, BurnTipReloadsTheTimeFromTheBackEnd) {
    BurnWorld world;
    Burn b(world.deps());
    b.setPrefs(&world.prefs);
    world.serverSeconds = 10;
    QSignalSpy changed(&b, &Burn::changed);
    // The tip claims 300 s, but only the back end's value counts.
    b.noteMessage(customMsg({{"type", "fenk.burn"}, {"seconds", 300}}, "b", "me"));
    // noteMessage gives back nothing to await, so the event loop has to run until the fetch it
    // started is done.
    test::processEvents();
    EXPECT_EQ(b.secondsFor("si_b_me"), 10);
    EXPECT_EQ(changed.count(), 1);
    b.noteMessage(customMsg({{"type", "fenk.burn"}, {"seconds", 0}}, "b", "me"));
    EXPECT_EQ(changed.count(), 1) << "an unchanged time notifies nobody";
}

TEST(Burn, SweepDeletesDueMessagesAndRetriesFailures) {
    // Declared first so that it is destroyed last, after the Burn object whose timers run on it.
    ScopedFakeClock fake;
    BurnWorld world;
    Burn b(world.deps());
    b.setPrefs(&world.prefs);
    test::await(b.attach("me"));
    QSignalSpy burned(&b, &Burn::burned);

    Json known = burnText("known", 10, "me", 7);
    known["pictureElem"] = {{"sourcePicture", {{"url", "https://h/p.jpg"}}}};
    ASSERT_TRUE(b.start(known));
    EXPECT_FALSE(b.start(known)) << "a running timer is never restarted";
    ASSERT_TRUE(b.start(burnText("lost", 10, "me", 0)));  // no seq and not in the store

    fake.clock.advance(9'000);
    EXPECT_EQ(b.remaining("known"), 1);
    EXPECT_EQ(burned.count(), 0);
    // Both messages reach their deadline of 10 s here. "known" has seq 7 and is deleted remotely
    // and locally. "lost" has no number and the store cannot supply one, so its deletion fails,
    // yet it is still announced.
    fake.clock.advance(1'000);
    ASSERT_EQ(world.remoteDeleted.size(), 1u);
    EXPECT_EQ(world.remoteDeleted[0], (std::pair<QString, QList<qint64>>{"si_b_me", {7}}));
    EXPECT_EQ(world.localDeleted, QStringList{"known"});
    EXPECT_FALSE(b.timers().contains("known"));
    EXPECT_EQ(burned.count(), 2) << "both due messages were announced";
    EXPECT_TRUE(b.timers().contains("lost")) << "a failed deletion keeps its timer";

    fake.clock.advance(14'000);
    EXPECT_EQ(burned.count(), 2) << "no retry before 15 s";
    // The failed deletion waits 15 s counted from the failure, and each attempt announces the
    // message again.
    fake.clock.advance(1'000);
    EXPECT_EQ(burned.count(), 3) << "retried and announced again";

    // The message got its seq meanwhile: the next retry deletes it.
    Json lost = burnText("lost", 10, "me", 12);
    // The retry looks the message up in the store by its id and finds seq 12 there, which is the
    // number sent to the back end.
    world.store["si_b_me"].push_back(lost);
    fake.clock.advance(15'000);
    EXPECT_FALSE(b.timers().contains("lost"));
    EXPECT_EQ(world.remoteDeleted.back().second, QList<qint64>{12});
}

TEST(Burn, KeepStopsAndReleaseRestarts) {
    ScopedFakeClock fake;
    BurnWorld world;
    Burn b(world.deps());
    b.setPrefs(&world.prefs);
    test::await(b.attach("me"));

    EXPECT_FALSE(b.keep(textMsg("plain"), true)) << "not a burn message";
    Json due = burnText("due", 1);
    b.start(due);
    // setNow moves the time without running the timers, whereas advance would have swept the
    // message away before the next line.
    fake.clock.setNow(fake.clock.nowMs() + 1'000);  // due, but not yet swept
    EXPECT_FALSE(b.keep(due, true)) << "a due message can no longer be kept";

    Json m = burnText("k", 30);
    ASSERT_TRUE(b.start(m));
    // This also sweeps "due", while "k" still has 20 s left.
    fake.clock.advance(10'000);
    ASSERT_TRUE(b.keep(m, true));
    EXPECT_TRUE(b.isKept("k"));
    EXPECT_FALSE(b.remaining("k").has_value());
    // The kept ids are stored under a key that ends in the account's id, so each account has its
    // own list.
    EXPECT_EQ(world.prefs.get("burn.kept.me"), R"(["k"])");

    // Far longer than the 20 s that were left, which shows that no timer is running. Releasing the
    // message starts again from the full 30 s, not from the rest.
    fake.clock.advance(60'000);
    ASSERT_TRUE(b.keep(m, false));
    EXPECT_EQ(b.remaining("k"), 30) << "a fresh countdown from now";
}

TEST(Burn, ViewOnceOpeningsKeepTheNewestThousand) {
    ScopedFakeClock fake;
    BurnWorld world;
    Burn b(world.deps());
    b.setPrefs(&world.prefs);
    test::await(b.attach("me"));

    // Makes view-once messages from "b" with ids o1, o2 and so on, so the order of the stored list
    // can be read from the names.
    auto once = [](int i) {
        Json m = withEx(textMsg("p", "b", "me"), {{"once", true}});
        m["contentType"] = 102;
        m["clientMsgID"] = "o" + std::to_string(i);
        m["seq"] = i;
        return m;
    };
    Json mine = once(0);
    mine["sendID"] = "me";
    EXPECT_FALSE(b.canOpenOnce(mine)) << "one's own view-once message";
    for (int i = 1; i <= 1001; ++i) {
        ASSERT_TRUE(b.openedOnce(once(i))) << i;
        // The clock is not moved after the last opening, so o1001 is due but not yet deleted. That
        // explains 1,000 local deletions for 1,001 openings.
        if (i < 1001) fake.clock.advance(1'000);  // each is swept before the next opens
    }
    EXPECT_FALSE(b.openedOnce(once(1001))) << "opened once only";
    EXPECT_EQ(world.localDeleted.size(), 1000);
    const Json stored = Json::parse(sstr(world.prefs.get("burn.opened.me")));
    // The list holds 1,000 ids, oldest first. Adding o1001 pushes out o1, so it now begins with
    // o2.
    ASSERT_EQ(stored.size(), 1000u);
    EXPECT_EQ(stored.front(), "o2");
    EXPECT_EQ(stored.back(), "o1001");
    EXPECT_TRUE(b.isDue("o1001")) << "due at once, the next sweep deletes it";
}

TEST(Burn, RemainingRoundsUp) {
    ScopedFakeClock fake;
    BurnWorld world;
    Burn b(world.deps());
    b.setPrefs(&world.prefs);
    test::await(b.attach("me"));
    b.start(burnText("r", 1));
    fake.clock.setNow(fake.clock.nowMs() - 1);  // deadline now 1,001 ms away
    // 1,001 ms are rounded up to 2 s, so a count of 0 appears only once the deadline has been
    // reached.
    EXPECT_EQ(b.remaining("r"), 2);
    fake.clock.setNow(fake.clock.nowMs() + 5'000);
    // The time is now 3,999 ms past the deadline; the result stops at 0 and does not turn
    // negative. An id without a timer gives no value instead.
    EXPECT_EQ(b.remaining("r"), 0);
    EXPECT_FALSE(b.remaining("nothing").has_value());
}

TEST(Burn, AttachReadsTheAccountsStoredState) {
    ScopedFakeClock fake;
    BurnWorld world;
    // "bad" has neither a conversation nor a deadline. "kept1" has both, but it is also in the
    // list of kept messages, and being kept wins over a stored timer. The number 4 in that list
    // must not spoil the rest.
    world.prefs.set("burn.timers.me",
                    R"({"t1":{"conversationID":"si_b_me","seq":3,"deadline":1},"bad":{"seq":1},)"
                    R"("kept1":{"conversationID":"c","deadline":5}})");
    world.prefs.set("burn.kept.me", R"(["kept1", 4])");
    world.prefs.set("burn.opened.other", R"(["x"])");
    Burn b(world.deps());
    b.setPrefs(&world.prefs);
    test::await(b.attach("me"));
    EXPECT_EQ(b.timers().ids(), QStringList{"t1"}) << "unreadable and kept timers are dropped";
    EXPECT_TRUE(b.isKept("kept1"));
    EXPECT_FALSE(b.isOpened("x")) << "another account's state is not read";
    // Detaching clears the timers held in memory and stops the sweep, so nothing runs on for an
    // account that is no longer attached.
    b.detach();
    EXPECT_TRUE(b.timers().isEmpty());
    EXPECT_FALSE(b.sweeping());
}

TEST(ShotThrottle, OneTipPerThreeSeconds) {
    qint64 now = 0;
    ShotThrottle throttle([&] { return now; });
    // The wait is counted from the last allowed tip. The refusal at 2,999 does not restart it, or
    // 3,000 would be refused as well.
    const std::vector<std::pair<qint64, bool>> steps = {{0, true}, {2'999, false}, {3'000, true}};
    for (const auto& [at, allowed] : steps) {
        now = at;
        EXPECT_EQ(throttle.allow("si_a_b"), allowed) << at;
    }
    // The time is still 3,000, the moment at which the other chat was last allowed, so only a
    // separate record for each chat can let this one through.
    EXPECT_TRUE(throttle.allow("si_a_c")) << "each chat has its own throttle";
}
