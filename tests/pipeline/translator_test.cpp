// Translation: batching of automatic requests, busy retries, manual answers,
// settings and the draft body.
#include "im/pipeline/translator.h"
#include "engine/fake_clock.h"
#include "im/pipeline/tr_settings.h"
#include "services/i18n.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace fenk {
namespace {

struct Call {
    QString conv, lang, trigger;
    Translator::Items items;
};

// A back end that answers at once; `answer` decides the reply map per item.
struct FakeBackEnd {
    // Holds one entry for each request, not for each message, so the tests can check how messages
    // were grouped.
    QList<Call> calls;
    std::function<Json(const QString& id)> answer = [](const QString& id) {
        return Json{{"clientMsgID", sstr(id)}, {"status", "ok"}, {"text", "T:" + sstr(id)}};
    };
    bool fail = false;

    // The returned function keeps a pointer to this object, so the fake must outlive the
    // Translator. It looks at answer and fail on every call, and a test can switch them between
    // batches.
    Translator::Request request() {
        return [this](QString conv, QString lang, QString trigger,
                      Translator::Items items) -> QCoro::Task<QList<Json>> {
            // Recorded before the failure is raised, so a request that fails is still counted.
            calls.append({conv, lang, trigger, items});
            if (fail) throw std::runtime_error("network");
            QList<Json> out;
            // One reply for each item in the order asked, each carrying its own id so it can be
            // matched to its message.
            for (const auto& [id, seq] : items) out.append(answer(id));
            co_return out;
        };
    }
    // Used for text sent without a message list. It leaves no entry in calls, so counts there
    // cover only requests() made for messages.
    Translator::TranslateText text() {
        return [this](QString text, QString) -> QCoro::Task<Json> {
            if (fail) throw std::runtime_error("network");
            co_return Json{{"text", "T:" + sstr(text)}, {"via", "llm"}};
        };
    }
};

// The number serves as both id and sequence number, so msg(20) is "m20" with 20. Calling it again
// without a text gives an identical message, which counts as already seen.
TrMsg msg(int i, QString text = {}) {
    return {QStringLiteral("m%1").arg(i), i,
            text.isEmpty() ? QStringLiteral("hello %1").arg(i) : text};
}

TEST(Translator, BatchesByChatAndLanguageInChunksOfTwenty) {
    ScopedFakeClock fc;
    FakeBackEnd be;
    Translator t(be.request(), be.text());
    for (int i = 0; i < 45; ++i) t.auto_("c1", msg(i), "en");
    t.auto_("c2", msg(100), "en");
    t.auto_("c1", msg(200), "ja");
    // The entry exists from the moment of asking, before anything is sent, so a view can show the
    // wait at once.
    EXPECT_EQ(t.entry("m0")->state, TrState::loading);
    fc.clock.advance(249);
    EXPECT_TRUE(be.calls.isEmpty()) << "nothing goes before the debounce ends";
    // All 47 requests were made at the same instant, so one debounce of 250 ms covers them. The
    // fake back end never suspends, so the answers are in when the advance returns.
    fc.clock.advance(1);
    ASSERT_EQ(be.calls.size(), 5);
    // The 45 messages split into 20, 20 and 5. A different chat or language never shares a batch,
    // and the groups go out in the order they were first asked for.
    const QList<std::tuple<QString, QString, int>> want{
        {"c1", "en", 20}, {"c1", "en", 20}, {"c1", "en", 5}, {"c2", "en", 1}, {"c1", "ja", 1}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(be.calls[i].conv, std::get<0>(want[i]));
        EXPECT_EQ(be.calls[i].lang, std::get<1>(want[i]));
        EXPECT_EQ(be.calls[i].items.size(), std::get<2>(want[i]));
        EXPECT_EQ(be.calls[i].trigger, "auto");
    }
    // The second batch starts at m20, so the messages keep their order across the cut.
    EXPECT_EQ(be.calls[1].items.first(), std::make_pair(QStringLiteral("m20"), qint64(20)));
    EXPECT_EQ(t.entry("m44")->state, TrState::done);
    EXPECT_EQ(t.entry("m44")->text, "T:m44");

    // Seen again with the same text: nothing new; with an edited text: asked again.
    t.auto_("c1", msg(1), "en");
    t.auto_("c1", msg(2, "edited"), "en");
    fc.clock.advance(250);
    // Only the edited m2 went out. The same id with the same text is answered from its entry, so
    // scrolling back costs no request.
    ASSERT_EQ(be.calls.size(), 6);
    EXPECT_EQ(be.calls.last().items.size(), 1);
    EXPECT_EQ(be.calls.last().items.first().first, "m2");
}

TEST(Translator, AutomaticAnswersNeverShowFailure) {
    struct Case {
        const char* what;
        Json reply;  // null: the request fails
        TrState state;
    };
    // Whatever goes wrong, the state falls back to none and never to failed, since the reader
    // didn't ask for these. An "ok" with via "same" also ends in none, because there is no
    // translation worth showing.
    const std::vector<Case> cases{
        {"ok", {{"status", "ok"}, {"text", "x"}, {"via", "llm"}}, TrState::done},
        {"ok but same language", {{"status", "ok"}, {"text", "x"}, {"via", "same"}}, TrState::none},
        {"skip", {{"status", "skip"}}, TrState::none},
        {"unknown status", {{"status", "boom"}}, TrState::none},
        {"error", nullptr, TrState::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clock, back end and translator are new for each row, so no timer or entry reaches the
        // next one.
        ScopedFakeClock fc;
        FakeBackEnd be;
        be.fail = c.reply.is_null();
        be.answer = [&](const QString& id) {
            Json r = c.reply;
            r["clientMsgID"] = sstr(id);
            return r;
        };
        Translator t(be.request(), be.text());
        t.auto_("c", msg(1), "en");
        fc.clock.advance(250);
        EXPECT_EQ(t.entry("m1")->state, c.state);
    }
}

TEST(Translator, BusyIsRetriedWhileOnScreenAndDroppedWhenGone) {
    ScopedFakeClock fc;
    FakeBackEnd be;
    bool busy = true;
    // Reads the flag each time, so clearing it later changes the answer to the next retry.
    be.answer = [&](const QString& id) {
        return busy ? Json{{"clientMsgID", sstr(id)}, {"status", "busy"}}
                    : Json{{"clientMsgID", sstr(id)}, {"status", "ok"}, {"text", "yes"}};
    };
    Translator t(be.request(), be.text());
    t.auto_("c", msg(1), "en");
    t.auto_("c", msg(2), "en");
    fc.clock.advance(250);
    ASSERT_EQ(be.calls.size(), 1);
    // Busy is not an outcome: the entry stays in loading while the retry is pending.
    EXPECT_EQ(t.entry("m1")->state, TrState::loading);

    // A retry waits 5000 ms and then passes through the usual 250 ms debounce, which is why both
    // messages meet again in one batch.
    fc.clock.advance(5000 + 250);  // busy again: both retried in one batch
    ASSERT_EQ(be.calls.size(), 2);
    EXPECT_EQ(be.calls[1].items.size(), 2);

    t.leave("m2");  // scrolled away while the back end is busy
    busy = false;
    // Same wait again, but only m1 is asked for. The message that left is weeded out before the
    // request is built.
    fc.clock.advance(5000 + 250);
    ASSERT_EQ(be.calls.size(), 3);
    ASSERT_EQ(be.calls[2].items.size(), 1);
    EXPECT_EQ(t.entry("m1")->state, TrState::done);
    EXPECT_FALSE(t.entry("m2")) << "the loading entry of a message gone from view is removed";
    // Long enough for several more retries if one were still armed.
    fc.clock.advance(60'000);
    EXPECT_EQ(be.calls.size(), 3) << "nothing more is sent";
}

TEST(Translator, LeavingBeforeTheBatchDropsTheRequest) {
    ScopedFakeClock fc;
    FakeBackEnd be;
    Translator t(be.request(), be.text());
    t.auto_("c", msg(1), "en");
    t.leave("m1");
    // Well past the 250 ms debounce, so a request that was merely late would have been seen.
    fc.clock.advance(1000);
    EXPECT_TRUE(be.calls.isEmpty());
    EXPECT_FALSE(t.entry("m1"));
}

TEST(Translator, ManualAnswers) {
    struct Case {
        const char* what;
        Json reply;  // null: error; empty array: no reply map
        QString answer;
        TrState state;
    };
    // Unlike the automatic path, a manual request always tells its outcome. Both "same" and "skip"
    // answer as "same" and leave no failure, while busy, a missing reply and an error all come
    // back as "failed".
    const std::vector<Case> cases{
        {"ok", {{"status", "ok"}, {"text", "x"}}, "ok", TrState::done},
        {"same", {{"status", "ok"}, {"text", "x"}, {"via", "same"}}, "same", TrState::none},
        {"skip", {{"status", "skip"}}, "same", TrState::none},
        {"busy", {{"status", "busy"}}, "failed", TrState::failed},
        {"no reply", Json::array(), "failed", TrState::failed},
        {"error", nullptr, "failed", TrState::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedFakeClock fc;
        QList<QString> triggers;
        // The replies carry no clientMsgID except by omission, and the single answer is still
        // taken for the single message asked about. The text function is null because this path
        // doesn't call it.
        Translator t(
            [&](QString, QString, QString trigger, Translator::Items) -> QCoro::Task<QList<Json>> {
                triggers.append(trigger);
                if (c.reply.is_null()) throw std::runtime_error("down");
                if (c.reply.is_array()) co_return QList<Json>{};
                co_return QList<Json>{c.reply};
            },
            nullptr);
        // The clock is never advanced, so a manual request goes out without the debounce.
        EXPECT_EQ(test::await(t.manual("c", msg(1), "en")), c.answer);
        EXPECT_EQ(t.entry("m1")->state, c.state);
        // Exactly one request in each row: busy is reported at once and not retried in the
        // background.
        EXPECT_EQ(triggers, QList<QString>{"manual"});
    }
}

TEST(Translator, ManualShowsAHiddenTranslationAgainWithoutARequest) {
    ScopedFakeClock fc;
    FakeBackEnd be;
    Translator t(be.request(), be.text());
    EXPECT_EQ(test::await(t.manual("c", msg(1), "en")), "ok");
    t.hide("m1");
    EXPECT_TRUE(t.entry("m1")->hidden);
    // The entry kept its text while hidden, so asking again only lifts the flag. The call count
    // below stays at one.
    EXPECT_EQ(test::await(t.manual("c", msg(1), "en")), "ok");
    EXPECT_FALSE(t.entry("m1")->hidden);
    EXPECT_EQ(be.calls.size(), 1);
    // Replaces the stored text in place, without going to the back end.
    t.setText("m1", "better");
    EXPECT_EQ(t.entry("m1")->text, "better");

    // This route uses the text function instead of a message request, but files the result under
    // the message id just the same.
    EXPECT_EQ(test::await(t.manualText(msg(2, "caption"), "en")), "ok");
    EXPECT_EQ(t.entry("m2")->text, "T:caption");
    be.fail = true;
    // A failure is kept on the entry as well as returned, because the user asked for this one.
    EXPECT_EQ(test::await(t.manualText(msg(3), "en")), "failed");
    EXPECT_EQ(t.entry("m3")->state, TrState::failed);
}

TEST(Translator, DisposedTranslatorIsSilent) {
    ScopedFakeClock fc;
    FakeBackEnd be;
    Translator t(be.request(), be.text());
    int changes = 0;
    QObject::connect(&t, &Translator::changed, [&] { ++changes; });
    t.auto_("c", msg(1), "en");
    // The one signal comes from the new loading entry. It is the baseline for the silence checked
    // after disposal.
    EXPECT_EQ(changes, 1);
    t.dispose();
    fc.clock.advance(1000);
    EXPECT_TRUE(be.calls.isEmpty()) << "the debounce was cancelled";
    // A reset would have entries to drop here, yet after disposal it must not signal listeners
    // that may be shutting down too.
    t.reset();
    EXPECT_EQ(changes, 1);
}

TEST(TranslateCompose, BodyFromADraft) {
    struct Case {
        QString via, draftSend, want;
    };
    // When via is "same" or "skip" the original goes out alone, even if only the translation was
    // wanted. Otherwise "translated" sends the translation alone, and "both" as well as an unknown
    // setting put the original first and the translation on the next line.
    const std::vector<Case> cases{
        {"llm", "both", "hi\nsalut"}, {"llm", "translated", "salut"}, {"same", "translated", "hi"},
        {"skip", "both", "hi"},       {"", "anything", "hi\nsalut"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate::composeBody("hi", "salut", c.via, c.draftSend), c.want)
            << sstr(c.via) << " " << sstr(c.draftSend);
}

// ---- settings ----

struct FakeSettingsApi {
    // Both kinds of put end up in this one list, so their order can be checked too.
    QList<Json> puts;
    int gets = 0;
    bool failGet = false, failPut = false;
    // Several values are of the wrong kind on purpose: a null language, an empty mode, a number
    // among the chat ids and a string where a boolean belongs.
    Json settings = Json::parse(R"({"available": true, "lang": null, "mode": "", "auto": ["c1", 5],
        "draftLang": "ja", "draftSend": "translated", "draftButton": "yes"})");
    TrApi api() {
        TrApi a;
        a.getTranslate = [this]() -> QCoro::Task<Json> {
            // Counted before the failure, so failed attempts show in the number of gets.
            ++gets;
            if (failGet) throw std::runtime_error("down");
            Json copy = settings;  // a member named in co_return is moved by GCC 12
            co_return copy;
        };
        a.putTranslate = [this](Json body) -> QCoro::Task<Json> {
            puts.append(body);
            if (failPut) throw std::runtime_error("down");
            co_return Json::object();
        };
        // The failPut switch has no effect here, only on the general settings.
        a.putTranslateAuto = [this](QString conv, bool on) -> QCoro::Task<Json> {
            puts.append(Json{{"conversationID", sstr(conv)}, {"on", on}});
            co_return Json::object();
        };
        // No reply ever comes back, so a manual request through this fake ends as failed. It still
        // leaves an entry for its message, which is all the reset tests need.
        a.translateMessages = [](QString, QString, QString,
                                 Translator::Items) -> QCoro::Task<QList<Json>> {
            co_return QList<Json>{};
        };
        return a;
    }
};

TEST(TrSettings, LoadsOnceReadsLenientlyAndRetriesAfterAFailure) {
    FakeSettingsApi be;
    Tr tr(be.api());
    be.failGet = true;
    EXPECT_FALSE(test::await(tr.load()));
    EXPECT_FALSE(tr.available) << "a failed load leaves the fields";
    be.failGet = false;
    EXPECT_TRUE(test::await(tr.load()));
    EXPECT_TRUE(test::await(tr.load()));
    // The failed load made the first get and the next load the second, while the third call was
    // answered from memory. A failure must not count as loaded, or the settings would stay at
    // their defaults.
    EXPECT_EQ(be.gets, 2) << "a successful load is kept unless forced";
    EXPECT_TRUE(test::await(tr.load(true)));
    EXPECT_EQ(be.gets, 3);

    EXPECT_TRUE(tr.available);
    EXPECT_FALSE(tr.draftButton) << "only the boolean true counts";
    // Null reads as an empty language, the empty mode falls back to "both", and the number 5 is
    // left out of the chat list. One bad value doesn't spoil the others.
    EXPECT_EQ(tr.lang, "");
    EXPECT_EQ(tr.mode, "both");
    EXPECT_EQ(tr.auto_, QStringList{"c1"});
    EXPECT_EQ(tr.draftLang, "ja");
    EXPECT_EQ(tr.draftSend, "translated");
    EXPECT_TRUE(tr.isAuto("c1"));
}

TEST(TrSettings, AnotherAccountStartsFromTheDefaultsAndLoadsItsOwn) {
    ScopedFakeClock fc;
    FakeSettingsApi be;
    Tr tr(be.api());
    EXPECT_TRUE(test::await(tr.load()));
    // Its outcome doesn't matter. It only plants an entry that the account reset has to remove, so
    // one account's translations don't show under another.
    test::await(tr.translator().manual("c", msg(1), "en"));
    tr.resetAccount();
    EXPECT_FALSE(tr.available);
    EXPECT_TRUE(tr.auto_.isEmpty());
    EXPECT_FALSE(tr.translator().entry("m1"));
    EXPECT_TRUE(test::await(tr.load()));
    // An unforced load fetches again, so the reset also forgot that the settings had been loaded.
    EXPECT_EQ(be.gets, 2) << "the new account's settings are fetched";
}

TEST(TrSettings, SettersChangeMemoryFirstAndKeepItWhenThePutFails) {
    FakeSettingsApi be;
    Tr tr(be.api());
    test::await(tr.setAuto("c9", true));
    test::await(tr.setMode("only"));
    test::await(tr.setDraftButton(true));
    EXPECT_TRUE(tr.isAuto("c9"));
    ASSERT_EQ(be.puts.size(), 3);
    // Each put carries only the setting that changed, so it can't overwrite others with values
    // that were never loaded. Here load was not called at all.
    EXPECT_EQ(be.puts[0], (Json{{"conversationID", "c9"}, {"on", true}}));
    EXPECT_EQ(be.puts[1], (Json{{"mode", "only"}}));
    EXPECT_EQ(be.puts[2], (Json{{"draftButton", true}}));
    be.failPut = true;
    // The failure reaches the caller, who can report it, but the new value is not rolled back.
    EXPECT_ANY_THROW(test::await(tr.setDraftSend("translated")));
    EXPECT_EQ(tr.draftSend, "translated");
}

TEST(TrSettings, LanguageChangeResetsTheTranslatorOnlyWhenTheTargetMoves) {
    ScopedFakeClock fc;
    FakeSettingsApi be;
    Tr tr(be.api());
    const QString app = i18n::appLang();
    const QString other = app == "en" ? "ja" : "en";
    // A draft goes to a language other than the application's own: English by default, or zh-CN
    // when the application itself is in English.
    EXPECT_EQ(tr.draftTarget(), app == "en" ? "zh-CN" : "en");
    test::await(tr.translator().manual("c", msg(1), app));
    ASSERT_TRUE(tr.translator().entry("m1"));
    // No language was set before, so the target already followed the application. Naming that
    // language outright changes the setting but not the target, and the existing entries are still
    // right.
    test::await(tr.setLang(app));
    EXPECT_TRUE(tr.translator().entry("m1")) << "same effective target: kept";
    // Entries made for the old target would now be in the wrong language, so they have to go.
    test::await(tr.setLang(other));
    EXPECT_FALSE(tr.translator().entry("m1")) << "new target: reset";
    EXPECT_EQ(tr.target(), other);
}

}  // namespace
}  // namespace fenk
