// Message search: paging with generations, stepping through hits, snippets.
#include "engine/fake_clock.h"
#include "im/pipeline/msg_pager.h"
#include "im/pipeline/search_snippets.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <QMap>

namespace fenk {
namespace {

// A minimal text message. The pager tests tell hits apart by ID alone, so every hit has the same
// text.
imsdk::ImMessage hit(const QString& id) {
    return imsdk::ImMessage(
        Json{{"clientMsgID", sstr(id)}, {"contentType", 101}, {"textElem", {{"content", "x"}}}});
}

// Builds one answer of the search. next is the cursor to ask for after it, and 0 means there is
// nothing further.
MsgPage page(QStringList ids, qint64 next) {
    MsgPage p;
    for (const auto& id : ids) p.messages.append(hit(id));
    p.next = next;
    return p;
}

// Pages keyed by the cursor asked for; a missing cursor fails.
MsgPager::Fetch pages(QMap<qint64, MsgPage> book, QList<qint64>* asked = nullptr) {
    // The book is copied into the function, but asked is a plain pointer, so the list must outlive
    // the pager. A cursor is noted before the page is looked up, so failed requests are recorded
    // too.
    return [book, asked](qint64 cursor) -> QCoro::Task<MsgPage> {
        if (asked) asked->append(cursor);
        if (!book.contains(cursor)) throw std::runtime_error("no page");
        co_return book.value(cursor);
    };
}

QStringList ids(const MsgPager& p) {
    QStringList out;
    for (const auto& h : p.hits()) out << qstr(h.clientMsgID());
    return out;
}

TEST(MsgPager, LoadsUntilWantIsReachedAndStopsOnEndOrStuckCursor) {
    struct Case {
        const char* what;
        QMap<qint64, MsgPage> book;
        int want;
        int hits;
        QList<qint64> asked;
        bool done;
    };
    // Eight messages numbered from the given start: eight(8, 80) holds m8 to m15 and points to
    // cursor 80.
    auto eight = [](int from, qint64 next) {
        QStringList l;
        for (int i = 0; i < 8; ++i) l << QStringLiteral("m%1").arg(from + i);
        return page(l, next);
    };
    // In the first case 8 and 16 hits are below 20 and 24 is enough, so cursor 70 is not asked for
    // and the pager is not done. In the third, the page at 90 names 90 again; going on would ask
    // for the same page without end. In the last, a, b and b, c make three hits.
    const std::vector<Case> cases{
        {"pages of 8 until 20 are found",
         {{0, eight(0, 90)}, {90, eight(8, 80)}, {80, eight(16, 70)}, {70, eight(24, 60)}},
         20,
         24,
         {0, 90, 80},
         false},
        {"next 0 ends", {{0, eight(0, 90)}, {90, eight(8, 0)}}, 20, 16, {0, 90}, true},
        {"a cursor that does not move back ends even with new hits",
         {{0, eight(0, 90)}, {90, eight(8, 90)}},
         20,
         16,
         {0, 90},
         true},
        {"a repeated message counts once",
         {{0, page({"a", "b"}, 5)}, {5, page({"b", "c"}, 0)}},
         20,
         3,
         {0, 5},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<qint64> asked;
        MsgPager p(pages(c.book, &asked), c.want);
        test::await(p.more());
        EXPECT_EQ(p.hits().size(), c.hits);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(p.done(), c.done);
        EXPECT_TRUE(p.loaded());
        EXPECT_FALSE(p.loading());
    }
}

TEST(MsgPager, AFailedPageKeepsHitsAndTheNextMoreRetriesTheSameCursor) {
    // The first page points to cursor 7, which the book does not have. One hit is below the 20
    // wanted, so the same call goes on and fails there.
    QMap<qint64, MsgPage> book{{0, page({"a"}, 7)}};
    QList<qint64> asked;
    MsgPager p(pages(book, &asked), 20);
    test::await(p.more());
    // The failure is kept in the pager's state; awaiting more does not raise it.
    EXPECT_TRUE(p.error());
    EXPECT_EQ(ids(p), QStringList{"a"});
    // The retry starts at 7, not at 0, so the hits already found are not fetched again.
    test::await(p.more());
    EXPECT_EQ(asked, (QList<qint64>{0, 7, 7}));
}

TEST(MsgPager, AnswersOfAnEarlierQueryAreDropped) {
    ScopedFakeClock fc;
    // The first query's page arrives a second late.
    MsgPager p([](qint64) -> QCoro::Task<MsgPage> {
        co_await Clock::I().delay(1000);
        co_return page({"old"}, 0);
    });
    bool firstDone = false;
    // The pager and the flag are passed as parameters and not captured: the lambda object is gone
    // after this statement, while the coroutine is still suspended and needs both.
    auto first = [](MsgPager& p, bool& done) -> QCoro::Task<> {
        auto job = p.more();
        co_await job;
        done = true;
    }(p, firstDone);
    // The task runs up to its first real wait when it is called, so the load is under way without
    // the event loop having run.
    EXPECT_TRUE(p.loading());
    // A restart takes over at once and does not wait for the running fetch, hence loading is false
    // on the next line.
    p.restart(pages({{0, page({"new"}, 0)}}));
    EXPECT_FALSE(p.loading());
    test::await(p.more());
    EXPECT_EQ(ids(p), QStringList{"new"});
    // Now the old page arrives, after the new query has finished.
    fc.clock.advance(1000);
    // The caller of the dropped load must still be resumed, even though its page is thrown away.
    test::waitUntil([&] { return firstDone; });
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(ids(p), QStringList{"new"}) << "the stale answer left the state alone";
    EXPECT_TRUE(p.done());
}

// A caller joining a running load while loads end back to back: the first
// load's end starts another at once (its page is ready), so the end is
// signalled twice before the joining caller runs again. It resumes once.
TEST(MsgPager, AJoiningCallerSurvivesLoadsEndingBackToBack) {
    ScopedFakeClock fc;
    int calls = 0;
    MsgPager p(
        [&calls](qint64) -> QCoro::Task<MsgPage> {
            // The first fetch alone waits. The second has its page ready, so that load begins and
            // ends within a single resume of the first caller.
            if (++calls == 1) co_await Clock::I().delay(1000);
            co_return page({QString("h%1").arg(calls)}, 0);
        },
        1);
    auto first = [](MsgPager& p) -> QCoro::Task<> {
        auto job = p.more();
        co_await job;
        // Clearing drops h1 and lets the next more fetch afresh, where the finished load would
        // otherwise have nothing left to ask for.
        p.clear();
        auto again = p.more();  // ends before anyone else runs
        co_await again;
    }(p);
    int joined = 0;
    // Nobody holds the joining task: its frame goes as soon as it ends.
    [](MsgPager& p, int& joined) -> QCoro::Task<> {
        // A load is already running, so this call waits for it and starts no fetch of its own, as
        // the count of 1 below confirms.
        auto job = p.more();
        co_await job;
        ++joined;
    }(p, joined);
    EXPECT_EQ(calls, 1);
    fc.clock.advance(1000);
    test::waitUntil([&] { return joined > 0 && first.isReady(); });
    // One more round of events, so that a second resume of the joining caller would have happened
    // before the count is checked.
    test::processEvents();
    EXPECT_EQ(joined, 1);
    EXPECT_EQ(calls, 2);
    // The page of the second fetch alone is left.
    EXPECT_EQ(ids(p), QStringList{"h2"});
}

TEST(MsgPager, SteppingLabelAndEmpty) {
    MsgPager p(pages({{0, page({"a", "b", "c"}, 9)}, {9, page({"d", "e"}, 0)}}), 3);
    test::await(p.more());
    p.select(0);
    // The plus says that more pages may follow: three hits satisfied the want of 3 while cursor 9
    // was still open.
    EXPECT_EQ(p.label(), "1 / 3+");
    EXPECT_FALSE(p.newer()) << "no newer hit than the first";
    p.select(2);
    // Index 2 is the last loaded hit, so older fetches cursor 9 and moves to d at index 3. That
    // page ends the search, which gives "4 / 5" without the plus.
    auto next = test::await(p.older());  // at the last hit: pages further
    ASSERT_TRUE(next);
    EXPECT_EQ(next->clientMsgID(), "d");
    EXPECT_EQ(p.label(), "4 / 5");
    EXPECT_EQ(test::await(p.older())->clientMsgID(), "e");
    EXPECT_FALSE(test::await(p.older()));
    // A step past the last hit answers nothing and leaves the selection where it was.
    EXPECT_EQ(p.index(), 4);
    auto back = p.newer();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->clientMsgID(), "d");
    // An index out of range is ignored, not clamped: newer had moved to 3, and clamping would give
    // 4.
    p.select(99);
    EXPECT_EQ(p.index(), 3);
    p.clear();
    EXPECT_EQ(p.label(), "");
    EXPECT_EQ(p.index(), -1);

    MsgPager none(pages({{0, page({}, 0)}}));
    // Before the first load the pager does not call itself empty, so a search that has not run is
    // not mistaken for one without results.
    EXPECT_FALSE(none.empty());
    test::await(none.more());
    EXPECT_TRUE(none.empty());
}

TEST(MsgSearch, Snippets) {
    // 300 letters with the match at position 100, far enough from both ends for the snippet to be
    // cut on either side.
    QString longText(300, QLatin1Char('a'));
    longText.replace(100, 3, QStringLiteral("XYZ"));
    const QString ell = QStringLiteral("\u2026");
    struct Case {
        const char* what;
        QString text, query, want;
    };
    // The window starts 24 characters before the match, at 100 - 24 = 76, and is 120 long, with an
    // ellipsis on each side that was cut. Matching ignores case, and runs of spaces, tabs and line
    // breaks become one space. Without a match the first 120 characters are shown.
    const std::vector<Case> cases{
        {"window around a late match", longText, "xyz", ell + longText.mid(76, 120) + ell},
        {"match near the start", "hello   world\n again", "WORLD", "hello world again"},
        {"empty query, short", " a \t b ", "", "a b"},
        {"empty query, long", longText, "", longText.left(120) + ell},
        {"no match shows the start", longText, "qq", longText.left(120) + ell},
    };
    for (const auto& c : cases)
        EXPECT_EQ(msg_search::searchSnippet(c.text, c.query), c.want) << c.what;
}

TEST(MsgSearch, MatchPartsTakeTheQueryLiterally) {
    using Parts = QList<std::pair<QString, bool>>;
    // The parts keep the text's own spelling: the query a.b also matches A.B, and the space
    // between them is returned as an unmatched part, so joining the parts gives the text back.
    EXPECT_EQ(msg_search::matchParts("a.b A.B", "a.b"),
              (Parts{{"a.b", true}, {" ", false}, {"A.B", true}}));
    EXPECT_EQ(msg_search::matchParts("xa+bx", "a+b"),
              (Parts{{"x", false}, {"a+b", true}, {"x", false}}));
    // Were the dot read as a pattern, it would match the x here.
    EXPECT_EQ(msg_search::matchParts("axb", "a.b"), (Parts{{"axb", false}}));
    EXPECT_EQ(msg_search::matchParts("text", ""), (Parts{{"text", false}}));
}

TEST(MsgSearch, RowsBecomeMessagesAndResultTexts) {
    // The four rows differ on purpose: content as JSON text, content as an object, content that
    // does not parse, and a row that is no object at all. The last two are dropped without failing
    // the page, and the cursor 12.7 is cut to 12.
    const Json reply = Json::parse(R"({"next": 12.7, "messages": [
        {"seq": 42, "contentType": 101, "content": "{\"content\":\"hi there\"}"},
        {"clientMsgID": "f", "contentType": 105, "content": {"fileName": "a.pdf"}, "ex": "{\"caption\":\"old\"}"},
        {"clientMsgID": "bad", "contentType": 103, "content": "nope"},
        7]})");
    const MsgPage p = MsgPage::fromJson(reply, QStringLiteral("si_a_b"));
    ASSERT_EQ(p.messages.size(), 2);
    EXPECT_EQ(p.next, 12);
    // A row without an ID gets one made from its seq, 42 here, so that it can still be told apart
    // from other hits.
    EXPECT_EQ(p.messages[0].clientMsgID(), "row-42");
    // The row names no session type; for the conversation si_a_b it comes out as 1.
    EXPECT_EQ(p.messages[0].sessionType(), 1);
    EXPECT_EQ(msg_search::resultText(p.messages[0], QStringLiteral("a"), {}), "hi there");
    EXPECT_EQ(msg_search::resultText(p.messages[1], QStringLiteral("a"), {}), "a.pdf old");
    // The map holds newer captions by message ID. An entry there wins over the caption stored in
    // ex, and the file name stays in front.
    EXPECT_EQ(msg_search::resultText(p.messages[1], QStringLiteral("a"), {{"f", "new"}}),
              "a.pdf new");
}

}  // namespace
}  // namespace fenk
