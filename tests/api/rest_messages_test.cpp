// Message endpoints: the requests they send and how their replies are read.
#include "services/stickers.h"
#include "rest_table.h"
#include "support/printers.h"

#include <QTimeZone>

using namespace fenk;
using api::BizApi;
using backend::HttpReply;
using test::dropResult;

namespace {
const QString kConv = "sg_a b/1";  // a space and a slash must stay inside one value
}

// Each row holds a name, one BizApi call, and the method, target and optional JSON body expected
// for it. The same conversation id shows up in three forms: raw in a JSON body ("sg_a b/1"),
// form-encoded in a query ("sg_a+b%2F1") and percent-encoded in a path ("sg_a%20b%2F1"). A new row
// has to use the form that fits where the id travels.
TEST(RestMessages, RequestTable) {
    // A fixed instant in UTC, so the expected text "2025-01-02T03:04:05.000Z" does not depend on
    // the time zone of the machine that runs the test. The milliseconds are written out even
    // though they are zero.
    const QDateTime at(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // Optional arguments change the set of keys as well as their values. Unpinning with true sends
    // "all": true and drops the id "ignored", while the single form sends clientMsgID and no "all"
    // key. Likewise a search without a kind has no kind parameter, yet before=0 and limit=30 are
    // sent when the caller leaves them at their defaults.
    const std::vector<test::RestCase> cases = {
        {"deleteMessages",
         [](BizApi& b) {
             return dropResult(b.deleteMessages(kConv, {3, 4}, true));
         },
         "POST", "/biz/msgs/delete",
         Json{{"conversationID", "sg_a b/1"}, {"seqs", {3, 4}}, {"both", true}}},
        {"reportRead", [](BizApi& b) { return dropResult(b.reportRead(kConv)); }, "POST",
         "/biz/msgs/read", Json{{"conversationID", "sg_a b/1"}}},
        {"readCounts", [](BizApi& b) { return dropResult(b.readCounts(kConv, {7})); }, "POST",
         "/biz/msgs/read-counts", Json{{"conversationID", "sg_a b/1"}, {"seqs", {7}}}},
        {"readers", [](BizApi& b) { return dropResult(b.readers(kConv, 42)); }, "GET",
         "/biz/msgs/readers?conversationID=sg_a+b%2F1&seq=42", std::nullopt},
        {"latestReads",
         [](BizApi& b) {
             // The pairs turn into objects with named keys, in the order given: {"sg_1", 5}
             // becomes {"conversationID": "sg_1", "seq": 5}.
             return dropResult(b.latestReads({{"sg_1", 5}, {"sg_2", 6}}));
         },
         "POST", "/biz/msgs/read-latest",
         Json{{"items",
               {{{"conversationID", "sg_1"}, {"seq", 5}},
                {{"conversationID", "sg_2"}, {"seq", 6}}}}}},
        {"editMessage", [](BizApi& b) { return dropResult(b.editMessage(kConv, 9, "new")); },
         "POST", "/biz/msgs/edit",
         Json{{"conversationID", "sg_a b/1"}, {"seq", 9}, {"text", "new"}}},
        {"fetchEdits",
         [](BizApi& b) {
             return dropResult(b.fetchEdits(kConv, {"c1", "c2"}));
         },
         "POST", "/biz/msgs/edits",
         Json{{"conversationID", "sg_a b/1"}, {"clientMsgIDs", {"c1", "c2"}}}},
        {"reactToMessage",
         [](BizApi& b) { return dropResult(b.reactToMessage(kConv, "c1", 9, "👍")); }, "POST",
         "/biz/msgs/reaction",
         Json{{"conversationID", "sg_a b/1"}, {"clientMsgID", "c1"}, {"seq", 9}, {"emoji", "👍"}}},
        {"queryMsgReactions",
         [](BizApi& b) { return dropResult(b.queryMsgReactions(kConv, {"c1"}, true, "v3")); },
         "POST", "/biz/msgs/reactions/query",
         Json{{"conversationID", "sg_a b/1"},
              {"clientMsgIDs", {"c1"}},
              {"version", "v3"},
              {"mine", true}}},
        {"pinMessage", [](BizApi& b) { return dropResult(b.pinMessage(kConv, "c1", 9, false)); },
         "POST", "/biz/msgs/pin",
         Json{
             {"conversationID", "sg_a b/1"}, {"clientMsgID", "c1"}, {"seq", 9}, {"forAll", false}}},
        {"unpinMessage all",
         [](BizApi& b) { return dropResult(b.unpinMessage(kConv, "all", true, "ignored")); },
         "POST", "/biz/msgs/unpin",
         Json{{"conversationID", "sg_a b/1"}, {"all", true}, {"scope", "all"}}},
        {"unpinMessage one", [](BizApi& b) { return dropResult(b.unpinMessage(kConv, "self")); },
         "POST", "/biz/msgs/unpin",
         Json{{"conversationID", "sg_a b/1"}, {"clientMsgID", ""}, {"scope", "self"}}},
        {"queryMsgPins", [](BizApi& b) { return dropResult(b.queryMsgPins(kConv, "")); }, "POST",
         "/biz/msgs/pins/query",
         Json{{"conversationID", "sg_a b/1"}, {"version", ""}, {"self", true}}},
        {"searchMessages defaults",
         [](BizApi& b) { return dropResult(b.searchMessages(kConv, 0)); }, "GET",
         "/biz/msgs/search?conv=sg_a+b%2F1&q=&before=0&limit=30", std::nullopt},
        // The kind is a query value like any other: "&" cannot add a parameter.
        {"searchMessages kind and text",
         [](BizApi& b) {
             // With a kind present, its parameter sits between q and before. The target is written
             // out as one string, so the parameter order is part of what the row pins down. The
             // space in the text becomes "+", and the "=" inside the kind becomes %3D.
             return dropResult(b.searchMessages(kConv, 77, "file&x=1", 5, "hello world"));
         },
         "GET",
         "/biz/msgs/search?conv=sg_a+b%2F1&q=hello+world&kind=file%26x%3D1&before=77&limit=5",
         std::nullopt},
        {"translateMessages",
         [](BizApi& b) {
             // Each pair of client id and seq becomes an object, so {"c1", 3} is sent as
             // {"clientMsgID": "c1", "seq": 3}. The trigger word goes out as the caller gave it.
             return dropResult(b.translateMessages(kConv, "en", "auto", {{"c1", 3}}));
         },
         "POST", "/biz/msgs/translate",
         Json{{"conversationID", "sg_a b/1"},
              {"target", "en"},
              {"trigger", "auto"},
              {"items", {{{"clientMsgID", "c1"}, {"seq", 3}}}}}},
        {"translateDraft", [](BizApi& b) { return dropResult(b.translateDraft("hi", "ja")); },
         "POST", "/biz/msgs/translate/draft", Json{{"text", "hi"}, {"target", "ja"}}},
        {"correctTranslation",
         [](BizApi& b) { return dropResult(b.correctTranslation(kConv, "c1", 3, "en", "fixed")); },
         "POST", "/biz/msgs/translate/correct",
         Json{{"conversationID", "sg_a b/1"},
              {"clientMsgID", "c1"},
              {"seq", 3},
              {"target", "en"},
              {"fix", "fixed"}}},
        {"scheduledMsgs", [](BizApi& b) { return dropResult(b.scheduledMsgs(kConv)); }, "GET",
         "/biz/msgs/scheduled?conv=sg_a+b%2F1", std::nullopt},
        {"addScheduledMsg",
         [at](BizApi& b) {
             // The last argument bundles content type, content and ex. Its fields are laid flat in
             // the body beside conversationID and at, not nested under a key of their own.
             return dropResult(b.addScheduledMsg(kConv, at, {101, {{"content", "hi"}}, ""}));
         },
         "POST", "/biz/msgs/scheduled",
         Json{{"conversationID", "sg_a b/1"},
              {"at", "2025-01-02T03:04:05.000Z"},
              {"contentType", 101},
              {"content", {{"content", "hi"}}},
              {"ex", ""}}},
        {"rescheduleMsg", [at](BizApi& b) { return dropResult(b.rescheduleMsg("s/1", at)); }, "PUT",
         "/biz/msgs/scheduled/s%2F1", Json{{"at", "2025-01-02T03:04:05.000Z"}}},
        {"sendScheduledNow", [](BizApi& b) { return dropResult(b.sendScheduledNow("s 1")); },
         "POST", "/biz/msgs/scheduled/s%201/send", std::nullopt},
        {"deleteScheduledMsg", [](BizApi& b) { return dropResult(b.deleteScheduledMsg("s1")); },
         "DELETE", "/biz/msgs/scheduled/s1", std::nullopt},
        {"setBurn", [](BizApi& b) { return dropResult(b.setBurn(kConv, 0)); }, "PUT",
         "/biz/burn/sg_a%20b%2F1", Json{{"seconds", 0}}},
        {"burnSeconds", [](BizApi& b) { return dropResult(b.burnSeconds(kConv)); }, "GET",
         "/biz/burn/sg_a%20b%2F1", std::nullopt},
    };
    // One value is handed over for the whole table, not one per row, so a new row has to work with
    // this same object. Checks that need particular reply data belong in the tests below.
    test::runRestTable(cases, {{"items", Json::array()}});
}

// One client and one server serve all blocks here. Each block sets the reply for its route before
// it makes the call, and a later reply for the same route takes the place of the earlier one, so
// the order of lines within a block matters.
TEST(RestMessages, ReplyReaders) {
    test::LocalBackend backend;
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    auto& server = backend.server;

    // Counts: only numeric entries; no total reads as 0; a text total fails.
    server.replyJson("POST", "/biz/msgs/read-counts", {{"counts", {{"5", 2.9}, {"6", "3"}}}});
    // The reply has two counts and no total. 2.9 is a number and is cut to 2, while "3" is text
    // and its entry is dropped, which leaves one entry in the map.
    const api::ReadCounts counts = test::await(biz.readCounts("c", {5, 6}));
    EXPECT_EQ(counts.total, 0);
    EXPECT_EQ(counts.counts, (QMap<QString, qint64>{{"5", 2}}));
    server.replyJson("POST", "/biz/msgs/read-counts", {{"total", "3"}});
    // A wrong type is treated differently by position: a text value inside counts only loses that
    // entry, but a text total fails the whole call.
    EXPECT_THROW(test::await(biz.readCounts("c", {5})), api::BadReply);
    server.reply("POST", "/biz/msgs/read-counts", HttpReply::empty(204));
    // A 204 without a body is a valid answer and reads as zero counts. It must not end in
    // BadReply.
    EXPECT_EQ(test::await(biz.readCounts("c", {5})).total, 0);

    // Mixed reader list: a text id, an object without id (skipped), a numeric id.
    server.replyJson("GET", "/biz/msgs/readers",
                     {{"read", {"u1", {{"userID", ""}, {"nickname", "x"}}, {{"userID", 42}}, 7}},
                      {"unread", "nope"},
                      {"readAt", {{"u1", 1700.5}, {"u2", 0}, {"u3", "9"}}}});
    // Of the four entries in "read" two survive: "u1" is taken as an id, and the number 42 inside
    // an object becomes "42". The bare 7 is neither text nor object and is dropped.
    const api::Readers readers = test::await(biz.readers("c", 1));
    EXPECT_EQ(readers.read, (QList<api::Reader>{{"u1", "", ""}, {"42", "", ""}}));
    // A value that is not a list reads as an empty list here, so a broken "unread" does not cost
    // the caller the readers that did parse.
    EXPECT_TRUE(readers.unread.isEmpty());
    // Only positive numbers count as read times: 1700.5 is cut to 1700, while the zero for u2 and
    // the text for u3 leave no entry.
    EXPECT_EQ(readers.readAt, (QMap<QString, qint64>{{"u1", 1700}}));

    // Burn seconds: a fraction is cut, a text reads as 0.
    server.replyJson("GET", "/biz/burn/c", {{"seconds", 30.7}});
    EXPECT_EQ(test::await(biz.burnSeconds("c")), 30);
    server.replyJson("GET", "/biz/burn/c", {{"seconds", "30"}});
    EXPECT_EQ(test::await(biz.burnSeconds("c")), 0);

    // Latest reads keep the reply's order and skip non-objects.
    server.replyJson("POST", "/biz/msgs/read-latest",
                     {{"reads",
                       {{"sg_b", {{"seq", 4}, {"read", 1}, {"total", 3}}},
                        {"sg_x", 5},
                        {"sg_a", Json::object()}}}});
    const api::LatestReads reads = test::await(biz.latestReads({}));
    // The bare 5 for sg_x is skipped, but the empty object for sg_a still counts as an entry. The
    // size is asserted because the lines below index into the result.
    ASSERT_EQ(reads.size(), 2u);
    // sg_b stands before sg_a in the reply, so a result held in a map sorted by key would swap the
    // two and fail here.
    EXPECT_EQ(reads[0].first, "sg_b");
    EXPECT_EQ(reads[0].second.total, 3);
    EXPECT_EQ(reads[1].first, "sg_a");

    // Edits keyed by client id, values in text form; a list reply is refused.
    server.replyJson("POST", "/biz/msgs/edits", {{"edits", {{"c1", "new"}, {"c2", 5}}}});
    // The number 5 is turned into "5" and kept, unlike the counts above, where an entry of the
    // wrong type is dropped.
    EXPECT_EQ(test::await(biz.fetchEdits("c", {})),
              (QMap<QString, QString>{{"c1", "new"}, {"c2", "5"}}));
    server.replyJson("POST", "/biz/msgs/edits", Json::array());
    EXPECT_THROW(test::await(biz.fetchEdits("c", {})), api::BadReply);

    // Translation: every item must be an object.
    server.replyJson("POST", "/biz/msgs/translate", {{"items", {{{"t", "a"}}, 3}}});
    // The first item is a proper object, yet the 3 after it fails the whole call. This reader does
    // not skip bad entries as the reader lists do.
    EXPECT_THROW(test::await(biz.translateMessages("c", "en", "manual", {})), api::BadReply);
}

// Checks which refusals of a pin become a PinLimitException. It takes both status 400 and a
// numeric max; with either missing, the refusal stays a plain BizException that carries the
// status.
TEST(RestMessages, PinRefusals) {
    test::LocalBackend backend;
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    struct Case {
        const char* name;
        Json body;
        int status;
        std::optional<qint64> limit;  // a PinLimitException with this max
    };
    // 5.0 is there to show that a max written as a fraction still counts as a number and is read
    // as 5. The text "5" does not count.
    const std::vector<Case> cases = {
        {"numeric max", {{"error", "too many"}, {"max", 5.0}}, 400, 5},
        {"no max", {{"error", "bad"}}, 400, std::nullopt},
        {"text max", {{"max", "5"}}, 400, std::nullopt},
        {"max on another status", {{"max", 5}}, 403, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.server.replyJson("POST", "/biz/msgs/pin", c.body, c.status);
        try {
            test::await(biz.pinMessage("c", "m", 1, true));
            // Reached only when the call returns normally. Without this line a refusal read as
            // success would pass unnoticed, since the checks sit in the handlers.
            ADD_FAILURE() << "no failure";
        } catch (const api::PinLimitException& e) {
            // Asserted before the next line, because reading an empty optional is undefined. A
            // limit exception in a case that expects none therefore ends the test here.
            ASSERT_TRUE(c.limit);
            EXPECT_EQ(e.max, *c.limit);
        } catch (const api::BizException& e) {
            // A case that does expect a limit must not arrive here. The 403 case does, although
            // its body has a numeric max.
            EXPECT_FALSE(c.limit);
            EXPECT_EQ(e.status, c.status);
        }
    }
}

TEST(RestMessages, SearchPageAndScheduledList) {
    test::LocalBackend backend;
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    backend.server.replyJson(
        "GET", "/biz/msgs/search",
        {{"messages",
          {{{"contentType", 101}, {"content", R"({"content":"hi"})"}, {"seq", 42}},
           {{"contentType", 103}, {"content", 5}},               // element not an object
           {{"contentType", 999}, {"content", Json::object()}},  // unknown kind
           "row"}},
         {"next", 17.8}});
    // Four rows go in and one comes out. Content that is the number 5, the unknown type 999 and
    // the bare text "row" each drop their own row without failing the page.
    const MsgPage page = test::await(biz.searchMessages("si_u1", 0));
    ASSERT_EQ(page.messages.size(), 1);
    // The cursor for the next page is cut to a whole number, 17.8 to 17.
    EXPECT_EQ(page.next, 17);
    // The row has no client id, so one is built from its seq: 42 gives "row-42".
    EXPECT_EQ(page.messages[0].clientMsgID(), "row-42");
    // The row does not state a session type, so this value cannot have been copied from the reply.
    EXPECT_EQ(page.messages[0].sessionType(), 1);
    // The content arrives as a string that itself holds JSON. It has to be parsed a second time
    // before its "content" field can be read.
    EXPECT_EQ(page.messages[0].textElem()["content"], "hi");

    backend.server.replyJson(
        "GET", "/biz/msgs/scheduled",
        {{"scheduled",
          {{{"id", "late"}, {"at", "2030-01-01T00:00:00.000Z"}},
           {{"id", "undated"}, {"at", 5}},
           {{"id", "early"}, {"at", "2029-01-01T00:00:00Z"}, {"status", ""}}}}});
    const QList<ScheduledMsg> list = test::await(biz.scheduledMsgs("c"));
    // An entry whose time cannot be read is kept, not dropped, so all three are still listed.
    ASSERT_EQ(list.size(), 3);
    // The reply lists late, undated, early; the result is sorted by time. The early entry also
    // shows that a time without milliseconds is accepted.
    EXPECT_EQ(list[0].id, "early");
    EXPECT_EQ(list[0].status, "pending");
    // Entries without a time sort after all dated ones, and their time stays unset instead of
    // getting a made-up value.
    EXPECT_EQ(list[2].id, "undated");
    EXPECT_FALSE(list[2].at);
}

TEST(RestMessages, SearchCarriesStickerMatches) {
    test::LocalBackend backend;
    // The reply is of no interest here; it only has to let the search finish so that the recorded
    // request can be examined.
    backend.server.replyJson("GET", "/biz/msgs/search", Json::object());
    BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    // The word is taken from the sticker catalogue itself, so the test keeps working when stickers
    // are renamed. It does need the catalogue to hold at least one sticker.
    const QString word = stickers::stickerWord(stickers::stickerIds().first());
    const auto [quickReplies, stickerIds] = stickers::stickersMatching(word);
    ASSERT_FALSE(stickerIds.isEmpty());
    test::await(biz.searchMessages("si_1", 3, "image", 10, word));
    // The expected query is built with the same encoders and the same matching as the catalogue
    // lookup above. What is tested is which parameters appear and in what order.
    QString expected =
        "conv=si_1&q=" + api::encodeQueryValue(word) + "&st=" + api::encodeIdList(stickerIds);
    // The quick reply parameter is left out altogether when nothing matched, and otherwise stands
    // between st and kind.
    if (!quickReplies.isEmpty()) expected += "&qr=" + api::encodeIdList(quickReplies);
    expected += "&kind=image&before=3&limit=10";
    // The raw query is compared as text, so a changed order or a different encoding fails even if
    // the decoded values are equal.
    EXPECT_EQ(QString::fromUtf8(backend.server.last().rawQuery), expected);
}
