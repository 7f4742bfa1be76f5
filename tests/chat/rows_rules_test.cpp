// The measured rules of message rows: widths, corners, name colours, which
// view shows a message, service precedence, links, file states, media shapes
// and the voice waveform.
#include "support/ui_helpers.h"
#include "api/origin.h"
#include "imsdk/im_types.h"
#include "media/sent_paths.h"
#include "services/timeline.h"
#include "ui/chat/rows/media_items.h"
#include "ui/chat/rows/media_sources.h"
#include "ui/chat/rows/row_paint.h"
#include "ui/chat/rows/row_rules.h"

#include <QTemporaryDir>

namespace fenk::test {
namespace {

using imsdk::ImMessage;
using namespace ui::chat::rows;

// The four widths pin a floor of 220, a ceiling of 560 and one value between them, so a change to
// the share of the page shows up at 448. The gaps add up from independent parts: a base of 64,
// plus 44 for the first flag and 14 for the second, hence 64 + 44 + 14 = 122 with both set.
TEST(RowRules, BubbleWidthClampsAndTailGaps) {
    EXPECT_EQ(bubbleMax(1000, true), 448);
    EXPECT_EQ(bubbleMax(300, false), 220);
    EXPECT_EQ(bubbleMax(2000, false), 560);
    EXPECT_EQ(bubbleMax(500, true), 220);  // less the sidebar: below the floor
    EXPECT_EQ(tailGap(false, false), 64);
    EXPECT_EQ(tailGap(true, false), 108);
    EXPECT_EQ(tailGap(false, true), 78);
    EXPECT_EQ(tailGap(true, true), 122);
}

// The expected indexes fit the sum of the character codes modulo 7: "a" is 97, which leaves 6, "b"
// is 98, which leaves 0, and "h" is 104, which leaves 6 again. An empty id sums to 0 and so shares
// the first colour instead of being an error.
TEST(RowRules, NameColoursFollowTheSumOfTheIdsUnits) {
    EXPECT_EQ(nameColorIndex("a"), 6);
    EXPECT_EQ(nameColorIndex("b"), 0);
    EXPECT_EQ(nameColorIndex("h"), 6);
    EXPECT_EQ(nameColorIndex(""), 0);
    // Exact colours are checked at two neighbouring indexes, since reordering the palette would
    // give people a different name colour while the index checks above still passed.
    EXPECT_EQ(nameColor("b"), QColor::fromRgba(0xFFD04B52));
    EXPECT_EQ(nameColor("c"), QColor::fromRgba(0xFFD9822B));
}

// A corner tightens from 20 to 6 where the bubble touches its neighbour in the run, on the
// sender's side: right for own messages, left for others'. Not being first tightens the top corner
// and not being last the bottom one, so an own message in the middle gets {20, 6, 6, 20}.
TEST(RowRules, CornersShowThePlaceInARun) {
    struct Case {
        bool own, first, last;
        Corners expected;  // top left, top right, bottom right, bottom left
    };
    const Case cases[] = {
        {false, true, true, {20, 20, 20, 20}},  {true, true, true, {20, 20, 20, 20}},
        {true, false, false, {20, 6, 6, 20}},   {false, false, false, {6, 20, 20, 6}},
        {false, true, false, {20, 20, 20, 6}},  {true, false, true, {20, 6, 20, 20}},
    };
    // The three flags are streamed in the order own, first, last, because a bare mismatch of
    // corner values would not tell which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(cornersOf(c.own, c.first, c.last), c.expected) << c.own << c.first << c.last;
}

// Two messages join when sender, day and kind allow it and the gap is at most five minutes. Each
// negative pair here breaks one condition while the others hold, so a failure points at the rule
// that changed.
TEST(RowRules, RunsBreakAfterFiveMinutesAndAtMidnight) {
    // Both moments are built in local time, as the day break depends on the local calendar date.
    // Fixed UTC values would move midnight with the machine's time zone.
    const qint64 noon = QDateTime(QDate(2026, 3, 1), QTime(12, 0)).toMSecsSinceEpoch();
    const qint64 late = QDateTime(QDate(2026, 3, 1), QTime(23, 59, 0)).toMSecsSinceEpoch();
    auto lite = [](const char* from, qint64 t, int type = 101) {
        MsgLite m;
        m.sendID = from;
        m.time = t;
        m.contentType = type;
        return m;
    };
    const MsgLite a = lite("bob", noon);
    // The limit is inclusive: a gap of exactly 300,000 ms still joins, and one second more does
    // not.
    const MsgLite within = lite("bob", noon + 300'000), after = lite("bob", noon + 301'000);
    EXPECT_TRUE(timeline::joins(&a, &within));
    EXPECT_FALSE(timeline::joins(&a, &after));
    // From 23:59:00, 120 seconds lead to 00:01 on the next day. Two minutes are well inside the
    // five-minute limit, so the change of date alone splits the run.
    const MsgLite b = lite("bob", late), nextDay = lite("bob", late + 120'000);
    EXPECT_FALSE(timeline::joins(&b, &nextDay));
    // Both messages come one second after the first, so time cannot be what separates them: one
    // differs in its sender, the other in its content type, 1501.
    const MsgLite other = lite("carol", noon + 1000), service = lite("bob", noon + 1000, 1501);
    EXPECT_FALSE(timeline::joins(&a, &other));
    EXPECT_FALSE(timeline::joins(&a, &service));
}

// Status comes first: 1 gives sending and 3 gives failed, and the read state matters once status
// is 2. Messages from someone else have no delivery mark at all, hence the optional result.
TEST(RowRules, DeliveryInOneToOneAndGroups) {
    auto own = [](int status, bool read) {
        MsgLite m;
        m.sendID = "alice";
        m.status = status;
        m.isRead = read;
        return m;
    };
    const std::optional<QString> me = QString("alice");
    EXPECT_EQ(timeline::delivery(own(1, false), me), Delivery::sending);
    EXPECT_EQ(timeline::delivery(own(3, false), me), Delivery::failed);
    EXPECT_EQ(timeline::delivery(own(2, false), me), Delivery::sent);
    EXPECT_EQ(timeline::delivery(own(2, true), me), Delivery::read);
    MsgLite theirs = own(2, true);
    theirs.sendID = "bob";
    EXPECT_FALSE(timeline::delivery(theirs, me));
    // In a group the two numbers decide, how many have read and out of how many: 2 of 5 is read, 5
    // of 5 is allRead.
    EXPECT_EQ(timeline::groupDelivery(own(2, false), me, 2, 5), Delivery::read);
    EXPECT_EQ(timeline::groupDelivery(own(2, false), me, 5, 5), Delivery::allRead);
    // The message's own isRead flag is set here and must be ignored, because 0 readers out of 5
    // means sent.
    EXPECT_EQ(timeline::groupDelivery(own(2, true), me, 0, 5), Delivery::sent);
    // A total of 0 cannot prove that everybody has read the message, so three readers give read
    // and not allRead, although 3 is more than 0.
    EXPECT_EQ(timeline::groupDelivery(own(2, false), me, 3, 0), Delivery::read);
    EXPECT_EQ(timeline::groupDelivery(own(1, false), me, 5, 5), Delivery::sending);
}

// The payload goes in as a string of JSON inside customElem.data, not as a nested object, so the
// code under test has to parse it a second time. That second parse is what the "not json" case
// below exercises.
Json custom(const Json& data, int type = 110) {
    return Json{{"clientMsgID", "c1"}, {"contentType", type}, {"customElem", {{"data", data.dump()}}}};
}

TEST(RowRules, PayloadDispatchFirstMatchWinsUnknownFallsToText) {
    struct Case {
        Json message;
        ContentKind kind;
    };
    // Several cases differ in one detail to pin the order of the checks. The once flag turns a
    // picture or a video into viewOnce but leaves a voice message as voice, and an article with an
    // empty id drops to text, as do unknown types and data that does not parse.
    const Case cases[] = {
        {Json{{"contentType", 101}, {"textElem", {{"content", "hi"}}}}, ContentKind::text},
        {Json{{"contentType", 102}}, ContentKind::picture},
        {Json{{"contentType", 102}, {"ex", R"({"once":true})"}}, ContentKind::viewOnce},
        {Json{{"contentType", 104}, {"ex", R"({"once":true})"}}, ContentKind::viewOnce},
        {Json{{"contentType", 103}, {"ex", R"({"once":true})"}}, ContentKind::voice},
        {Json{{"contentType", 104}}, ContentKind::video},
        {Json{{"contentType", 105}}, ContentKind::file},
        {Json{{"contentType", 108}}, ContentKind::card},
        {Json{{"contentType", 109}}, ContentKind::location},
        {custom({{"type", "fenk.call"}, {"kind", "voice"}}), ContentKind::callRecord},
        {custom({{"type", "storyreply"}, {"story", "s1"}}), ContentKind::storyReply},
        {custom({{"type", "notecard"}, {"note", "n1"}}), ContentKind::noteCard},
        {custom({{"type", "fenk.article"}, {"id", "a1"}, {"title", "T"}}), ContentKind::article},
        {custom({{"type", "fenk.article"}, {"id", ""}}), ContentKind::text},
        // A group-call record wins over the same message's call type.
        {custom({{"type", "fenk.call"}, {"gcall", {{"media", "video"}}}}), ContentKind::groupCall},
        {custom({{"type", "something.else"}}), ContentKind::text},
        {Json{{"contentType", 110}, {"customElem", {{"data", "not json"}}}}, ContentKind::text},
        {Json{{"contentType", 114}}, ContentKind::text},
        {Json{{"contentType", 117}}, ContentKind::text},
    };
    // Kinds are compared through their names so that a failure prints readable words next to the
    // message's JSON.
    for (const Case& c : cases)
        EXPECT_STREQ(contentKindName(contentKindOf(ImMessage(c.message))), contentKindName(c.kind))
            << c.message.dump();
}

// The two flags after the message tell whether it speaks in a channel's name and whether the
// notice is the user's own. Tips are recognised from the payload's type and op with both flags
// off.
TEST(RowRules, ServiceRowPrecedence) {
    const ImMessage pin(custom({{"type", "fenk.pin"}, {"id", "m9"}, {"seq", 4}}));
    EXPECT_EQ(serviceKindOf(pin, false, false), ServiceKind::pinTip);
    const ImMessage live(custom({{"type", "fenk.live"}, {"op", "stop"}, {"share", "s1"}}));
    EXPECT_EQ(serviceKindOf(live, false, false), ServiceKind::liveTip);
    const ImMessage note(custom({{"type", "fenk.note"}, {"op", "mention"}, {"note", "n1"}}));
    EXPECT_EQ(serviceKindOf(note, false, false), ServiceKind::noteMention);
    // A mention needs the id of its note, so with an empty one the row falls back to a plain
    // service text.
    const ImMessage noteNoId(custom({{"type", "fenk.note"}, {"op", "mention"}, {"note", ""}}));
    EXPECT_EQ(serviceKindOf(noteNoId, false, false), ServiceKind::text);
    // One notice is judged three times with nothing but the flags changing; channelPostRevoked
    // needs the first flag on and the second off.
    const ImMessage revoke(Json{{"contentType", 2101}, {"sendID", "bob"}});
    EXPECT_EQ(serviceKindOf(revoke, true, false), ServiceKind::channelPostRevoked);
    EXPECT_EQ(serviceKindOf(revoke, true, true), ServiceKind::text);   // the user's own notice
    EXPECT_EQ(serviceKindOf(revoke, false, false), ServiceKind::text);  // not in a channel's name
    const ImMessage couple(custom({{"type", "fenk.couple"}, {"op", "invite"}}));
    EXPECT_EQ(serviceKindOf(couple, false, false), ServiceKind::coupleTip);
}

TEST(RowRules, MessageLinksEndAtSpaceAndFullWidthPunctuation) {
    struct Case {
        QString text;
        QStringList links;
    };
    // A link stops at a space, the ideographic space U+3000, full-width punctuation or a double
    // quote, while an ASCII closing bracket stays part of it. The scheme matches in either case
    // and the text keeps its spelling; ftp and a single slash after the colon give no link.
    const Case cases[] = {
        {"see https://a.example/x。next", {"https://a.example/x"}},
        {"see https://a.example/x，next", {"https://a.example/x"}},
        {"(https://a.example/x)", {"https://a.example/x)"}},
        {"HTTPS://A.EXAMPLE/Y and more", {"HTTPS://A.EXAMPLE/Y"}},
        {"http://a.example/1 http://b.example/2", {"http://a.example/1", "http://b.example/2"}},
        {"https://a.example/x\u3000y", {"https://a.example/x"}},
        {"<https://a.example/q?a=1&b=\"2\">", {"https://a.example/q?a=1&b="}},
        {"ftp://a.example https:/ nothing", {}},
    };
    for (const Case& c : cases) {
        QStringList found;
        for (const LinkSpan& s : linkSpans(c.text)) {
            found << s.url;
            // Start and length must cut exactly the link's text out of the message, since a
            // correct url with a wrong span would still mark the wrong characters.
            EXPECT_EQ(c.text.mid(s.start, s.length), s.url);
        }
        EXPECT_EQ(found, c.links) << c.text.toStdString();
    }
}

// The first argument is the download as a fraction from 0 to 1, the second the upload in percent,
// and either may be absent. An upload of 50 therefore gives 0.5, and a value of 0 means started
// with no progress yet, which shows as indeterminate.
TEST(RowRules, FileRingStatesAndOpenResults) {
    EXPECT_FALSE(fileRing(std::nullopt, std::nullopt).busy);
    EXPECT_FALSE(fileRing(std::nullopt, 100).busy);  // uploaded: the idle icon
    const FileRing starting = fileRing(std::nullopt, 0);
    EXPECT_TRUE(starting.busy);
    EXPECT_TRUE(starting.indeterminate);
    const FileRing halfway = fileRing(std::nullopt, 50);
    EXPECT_DOUBLE_EQ(halfway.fraction, 0.5);
    EXPECT_FALSE(halfway.indeterminate);
    const FileRing download = fileRing(0.25, 40);  // a download wins over the upload
    EXPECT_DOUBLE_EQ(download.fraction, 0.25);
    // A download at 0.0 is present, not absent: testing the number instead of the optional would
    // lose this state.
    EXPECT_TRUE(fileRing(0.0, std::nullopt).indeterminate);

    // Success yields an empty key, and a result that is not recognised, such as "boom", falls back
    // to the general failure text.
    EXPECT_EQ(openResultKey("ok"), "");
    EXPECT_EQ(openResultKey("revealed"), "app.chat.bubble.fileRevealed");
    EXPECT_EQ(openResultKey("no_app"), "app.chat.bubble.noApp");
    EXPECT_EQ(openResultKey("boom"), "app.chat.bubble.openFailed");
}

// Pictures are held between 0.5 and 2.2 and videos between 0.5 and 2.0: 4000 by 1000 is 4.0 and
// becomes 2.2, 100 by 1000 is 0.1 and becomes 0.5. Unknown sizes must not divide by zero, so a
// picture falls back to a square and a video to 16:9.
TEST(RowRules, MediaAspectClamps) {
    EXPECT_DOUBLE_EQ(pictureAspect(4000, 1000), 2.2);
    EXPECT_DOUBLE_EQ(pictureAspect(100, 1000), 0.5);
    EXPECT_DOUBLE_EQ(pictureAspect(0, 600), 1.0);
    EXPECT_DOUBLE_EQ(pictureAspect(800, 600), 800.0 / 600.0);
    EXPECT_DOUBLE_EQ(videoAspect(0, 0), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(videoAspect(5000, 100), 2.0);
    EXPECT_DOUBLE_EQ(videoAspect(100, 5000), 0.5);
}

TEST(RowRules, WaveformWidthAndBars) {
    // The widths fit 60 plus 3 per second, capped at 150: 10 seconds give 90, 30 reach the cap
    // exactly and 40 would be 180 but stay at 150.
    EXPECT_EQ(waveWidth(0), 60);
    EXPECT_EQ(waveWidth(30), 150);
    EXPECT_EQ(waveWidth(40), 150);
    EXPECT_EQ(waveWidth(10), 90);
    const auto bars = waveBars(waveSeed("m1"), 60, 18);
    // Thirteen bars from 1.5 to 55.5 mean a step of 4.5, and a fourteenth would start at 60, on
    // the edge. The count is asserted because front() and back() need a list that is not empty.
    ASSERT_EQ(bars.size(), 13);
    EXPECT_DOUBLE_EQ(bars.front().x, 1.5);
    EXPECT_DOUBLE_EQ(bars.back().x, 55.5);
    for (const WaveBar& b : bars) {
        EXPECT_LE(b.top, 18 - 3);  // at least 3 high
        EXPECT_GE(b.top, 0);
    }
    // One message always gets the same bars; another gets others.
    const auto again = waveBars(waveSeed("m1"), 60, 18);
    const auto other = waveBars(waveSeed("m2"), 60, 18);
    // The flags start at opposite values because one collects "all equal" and the other "at least
    // one different"; two seeds may agree on single bars.
    bool same = true, differs = false;
    for (int i = 0; i < bars.size(); ++i) {
        same &= bars[i].top == again[i].top;
        differs |= bars[i].top != other[i].top;
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(differs);
    // The generator as specified: state = (state * 1103515245 + 12345) mod 2^32, masked.
    const quint32 first = quint32(quint64(7) * 1103515245u + 12345u) & 0x7FFFFFFFu;
    // For seed 7 the sum is 7,724,619,060, which is 3,429,651,764 modulo 2^32 and 1,282,168,116
    // after the mask. The remainder by 100 is 16, so the bar is 3 + 0.16 * 15 = 5.4 high and its
    // top lies at 12.6.
    EXPECT_DOUBLE_EQ(waveBars(7, 5, 18).front().top, 18 - (3 + (first % 100) / 100.0 * 15));
}

// The 40 seconds are dropped, not rounded up, and the hour is padded to two digits.
TEST(RowRules, MetaTimeIsLocalHoursAndMinutes) {
    const qint64 nineOhFive = QDateTime(QDate(2026, 7, 3), QTime(9, 5, 40)).toMSecsSinceEpoch();
    EXPECT_EQ(rowTimeLabel(nineOhFive), "09:05");
    // These moments, around the epoch and elsewhere, are compared with timeline::timeLabel and not
    // with fixed text, because the right label depends on the machine's time zone.
    for (qint64 t : {qint64(0), qint64(-1), nineOhFive + 13 * 3'600'000LL, qint64(1711846800000),
                     qint64(1729990800000), qint64(1765700000000)})
        EXPECT_EQ(rowTimeLabel(t), timeline::timeLabel(t)) << t;
}

TEST(RowRules, LocalFilesOnlyForPathsThisDeviceSent) {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // The record of sent paths is shared by the whole process, so it is emptied here and again at
    // the end to keep tests independent of their order.
    media::forgetSentPaths();
    // All messages carry the same sourcePath, so the answers below differ by id, sender and the
    // state of the record or the disk alone.
    auto picture = [&](const char* id, const char* from) {
        return ImMessage(Json{{"clientMsgID", id},
                              {"sendID", from},
                              {"contentType", 102},
                              {"pictureElem", {{"sourcePath", path.toStdString()}}}});
    };
    // A forwarded copy is the user's own message carrying another device's path.
    EXPECT_FALSE(localPath(picture("fwd", "alice"), path, "alice"));
    EXPECT_FALSE(localPath(picture("in", "bob"), path, "alice"));
    // Noting ties the path to the message id "mine". Three things must then hold together for an
    // answer: the id is noted, the sender is the user and the file still exists.
    media::noteSentPath("mine", path);
    EXPECT_EQ(localPath(picture("mine", "alice"), path, "alice"), path);
    EXPECT_FALSE(localPath(picture("mine", "bob"), path, "alice"));  // not the sender
    QFile::remove(path);
    EXPECT_FALSE(localPath(picture("mine", "alice"), path, "alice"));  // gone
    media::forgetSentPaths();
}

// The address falls back from the source picture to the others, and an item is dropped when there
// is none at all. Of four messages p3 goes and the rest keep their order.
TEST(MediaItems, APictureWithoutAFullAddressKeepsItsPlaceInTheGallery) {
    // The addresses are built on the origin in use, so the expected strings follow the test setup
    // instead of naming a host.
    const std::string base = api::Origin::get().toString().toStdString() + "/files/";
    auto picture = [&](const char* id, Json elem) {
        return imsdk::ImMessage(Json{{"clientMsgID", id}, {"sendID", "u2"}, {"contentType", 102}, {"pictureElem", elem}});
    };
    const std::vector<imsdk::ImMessage> messages = {
        picture("p1", {{"sourcePicture", {{"url", base + "1.jpg"}}}, {"snapshotPicture", {{"url", base + "1s.jpg"}}}}),
        picture("p2", {{"snapshotPicture", {{"url", base + "2s.jpg"}}}}),  // the thumbnail only
        picture("p3", Json::object()),                                      // nothing to show
        picture("p4", {{"bigPicture", {{"url", base + "4b.jpg"}}}}),
    };
    const auto items = mediaItems(messages, "me");
    // The size is asserted because the checks below index three items, and running past the end
    // would crash instead of reporting a failure.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].id, "p1");
    EXPECT_EQ(items[1].id, "p2") << "the tapped picture is in the list, so the gallery opens on it";
    EXPECT_EQ(items[1].url, QString::fromStdString(base + "2s.jpg")) << "shown from its thumbnail";
    EXPECT_EQ(items[2].id, "p4");
    EXPECT_EQ(items[2].url, QString::fromStdString(base + "4b.jpg"));
}

}  // namespace
}  // namespace fenk::test
