// Moments records and texts: the readers' edge cases, the record operations
// and the notice parser, as tables.
#include "im/moments/moment_records.h"
#include "im/moments/moment_texts.h"
#include "services/i18n.h"

#include <gtest/gtest.h>
#include <QTimeZone>

namespace fenk::moments {
namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

TEST(MomentRecords, ReadersTakeDefaultsForWhatIsMissingOrMistyped) {
    // Of the four media entries the text and the number are no objects and are dropped, which
    // leaves two.
    const MomentPost p = MomentPost::fromJson(parse(R"({"id": 42, "media": [{"url": "a", "w": 720.9}, "s", 3,
        {"url": "b", "w": "720"}], "visibility": "public", "saved": "true", "createdAt": "not a time"})"));
    // A number is accepted as id and becomes text, whereas a width or a flag given as text is not
    // converted.
    EXPECT_EQ(p.id, "42");
    EXPECT_EQ(p.text, "");
    ASSERT_EQ(p.media.size(), 2);
    EXPECT_EQ(p.media[0].type, "img");
    EXPECT_EQ(p.media[0].w, 720);
    EXPECT_EQ(p.media[1].w, 0) << "a width given as text reads as 0";
    EXPECT_FALSE(p.visibility) << "a visibility that is text is absent";
    EXPECT_FALSE(p.isPublic());
    EXPECT_FALSE(p.saved);
    EXPECT_EQ(p.createdAt.toMSecsSinceEpoch(), 0);
    // An object with an empty mode reads as public, but the absent visibility above does not make
    // its post public.
    EXPECT_EQ(MomentVisibility::fromJson(parse(R"({"mode": ""})")).mode, "public");

    const MomentBadge b = MomentBadge::fromJson(parse(R"({"unread": 3, "latest": {"at": "nope"}})"));
    EXPECT_EQ(b.unread, 3);
    // The author is present but empty, because latest is an object without a name. Where latest is
    // no object, as below, there is no author at all.
    EXPECT_EQ(b.author, QString());
    EXPECT_FALSE(b.at);
    EXPECT_FALSE(MomentBadge::fromJson(parse(R"({"latest": 1})")).author);
    // A time with a zone is that instant; without one it is local time.
    const QDateTime z = MomentComment::fromJson(parse(R"({"at": "2024-05-01T10:00:00Z"})")).at;
    EXPECT_EQ(z.toUTC().time().hour(), 10);
    const QDateTime local = MomentComment::fromJson(parse(R"({"at": "2024-05-01T10:00:00"})")).at;
    EXPECT_EQ(local.toLocalTime().time().hour(), 10);
}

TEST(MomentRecords, WritersLeaveOutWhatIsEmpty) {
    struct Case {
        const char* name;
        Json written, expected;
    };
    // The lists go in the order tags, users. The empty one leaves no key behind.
    MomentVisibility includeOne{"include", {}, {"u1"}};
    MomentVisibility publicWithTags{"public", {"t1"}, {}};
    // A media record drops an empty thumb and sizes of 0. Settings keep their empty lists and the
    // empty range and leave out only the cover. A public visibility drops its tags even if it has
    // some.
    const std::vector<Case> cases = {
        {"bare media", MomentMedia{"img", "u", "", 0, 0, 0}.toJson(), parse(R"({"type":"img","url":"u"})")},
        {"full media", MomentMedia{"video", "u", "t", 2, 3, 4}.toJson(),
         parse(R"({"type":"video","url":"u","thumb":"t","w":2,"h":3,"dur":4})")},
        {"include with a user", includeOne.toJson(), parse(R"({"mode":"include","users":["u1"]})")},
        {"public keeps no lists", publicWithTags.toJson(), parse(R"({"mode":"public"})")},
        {"settings without cover", MomentSettings{}.toJson(),
         parse(R"({"hideFrom":[],"hideThem":[],"range":"","strangerTen":false})")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.written, c.expected) << c.name;
    // Excluding nobody is an unfinished choice, while private needs no list.
    EXPECT_FALSE((MomentVisibility{"exclude", {}, {}}.complete()));
    EXPECT_TRUE((MomentVisibility{"private", {}, {}}.complete()));
}

TEST(MomentRecords, OperationsMakeNewRecords) {
    // "me" likes the post twice on purpose: adding a like must not make a third, and taking it
    // back must remove both, which leaves x.
    MomentPost p = MomentPost::fromJson(parse(R"({"id":"p","author":"a","likes":[{"user":"x"},{"user":"me"},{"user":"me"}],
        "comments":[{"id":"c1","text":"old"},{"id":"c2"}]})"));
    const MomentPost same = withLike(p, "me", true);
    EXPECT_EQ(same, p);
    EXPECT_EQ(withLike(p, "me", false).likes.size(), 1) << "both likes of the user go";
    EXPECT_EQ(withLike(p, "y", true).likes.back().user, "y");
    // The id c1 is already there, so the old comment is replaced rather than joined by a second
    // one, and the new text moves to the end.
    const MomentPost moved = withComment(p, MomentComment{"c1", "u", "new", "", {}});
    ASSERT_EQ(moved.comments.size(), 2);
    EXPECT_EQ(moved.comments.back().text, "new");
    EXPECT_EQ(withoutComment(p, "c1").comments.size(), 1);
    EXPECT_TRUE(canDeleteComment(p, MomentComment{"c", "u"}, QString("a"))) << "the post's author";
    // Without a known user nobody may delete, not even on the same post and comment.
    EXPECT_FALSE(canDeleteComment(p, MomentComment{"c", "u"}, std::nullopt));

    struct Publish {
        int media;
        QString text;
        bool busy, ok;
    };
    // Blanks alone are no text, but one picture is enough without any. 2000 characters still pass
    // and 2001 do not, and a busy composer refuses whatever it holds.
    for (const Publish& c : std::vector<Publish>{{0, "   ", false, false},
                                                  {1, "", false, true},
                                                  {0, QString(2000, 'x'), false, true},
                                                  {0, QString(2001, 'x'), false, false},
                                                  {1, "x", true, false}})
        EXPECT_EQ(canPublish(c.media, c.text, c.busy), c.ok) << c.text.size() << " " << c.busy;

    const QList<MomentTag> tags = {{"t1", "A", {"u1"}}, {"t2", "B", {}}};
    // u1 is already a member of t1, so adding it again must not list it twice. A change to t2
    // leaves t1 equal, and u1 is then found in both tags.
    const auto added = withTagMember(tags, "t1", "u1", true);
    EXPECT_EQ(added[0].members, QStringList{"u1"});
    EXPECT_EQ(withTagMember(tags, "t2", "u1", true)[0], tags[0]);
    EXPECT_EQ(tagsOf(withTagMember(tags, "t2", "u1", true), "u1").size(), 2);
    EXPECT_TRUE(newTagID().startsWith('t'));
}

TEST(MomentRecords, NoticeKinds) {
    const std::string inner = R"({"key":"tavro.moments","data":{"kind":"like"}})";
    struct Case {
        const char* name;
        Json notice;
        std::optional<QString> kind;
    };
    // The notice comes as an object, as its JSON text, or with that text under detail. The same
    // object put directly under detail is refused, and an empty kind counts as none.
    const std::vector<Case> cases = {
        {"detail text", Json{{"detail", inner}}, QString("like")},
        {"plain object", Json::parse(inner), QString("like")},
        {"the text of it", Json(inner), QString("like")},
        {"empty kind", Json{{"key", "tavro.moments"}, {"data", {{"kind", ""}}}}, std::nullopt},
        {"data is no object", Json{{"key", "tavro.moments"}, {"data", "x"}}, std::nullopt},
        {"detail is an object", Json{{"detail", Json::parse(inner)}}, std::nullopt},
        {"other key", Json{{"key", "tavro.pairs"}, {"data", {{"kind", "x"}}}}, std::nullopt},
        {"not json", Json("{oops"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseMomentsNotice(c.notice), c.kind) << c.name;
}

TEST(MomentTexts, TimesAndLabels) {
    // Twenty past midnight sets elapsed time and calendar days apart: 50 minutes earlier is
    // already the previous day and still has to read in minutes.
    const QDateTime now(QDate(2024, 6, 10), QTime(0, 20));
    struct Case {
        const char* name;
        QDateTime time;
        QString text;
    };
    // Below 60 minutes the label counts minutes, below 24 hours it counts whole hours, rounded
    // down: noon of the day before is 12 h 20 min back and gives 12. Beyond that the calendar day
    // decides.
    const std::vector<Case> cases = {
        {"59 s ago", now.addSecs(-59), i18n::t("im.moments.justNow")},
        {"in the future", now.addSecs(300), i18n::t("im.moments.justNow")},
        {"50 min ago across midnight", now.addSecs(-50 * 60), i18n::t("im.moments.minutesAgo", {{"n", 50}})},
        {"60 min ago", now.addSecs(-3600), i18n::t("im.moments.hoursAgo", {{"n", 1}})},
        {"23 h 59 min", now.addSecs(-(23 * 3600 + 59 * 60)), i18n::t("im.moments.hoursAgo", {{"n", 23}})},
        {"12 h ago on the day before counts hours", QDateTime(QDate(2024, 6, 9), QTime(12, 0)),
         i18n::t("im.moments.hoursAgo", {{"n", 12}})},
        {"two days back", QDateTime(QDate(2024, 6, 8), QTime(18, 0)), i18n::t("im.moments.dateMD", {{"m", 6}, {"d", 8}})},
        {"an earlier year", QDateTime(QDate(2023, 1, 2), QTime(9, 0)),
         i18n::t("im.moments.dateYMD", {{"y", 2023}, {"m", 1}, {"d", 2}})},
    };
    for (const Case& c : cases) EXPECT_EQ(momentTime(c.time, now), c.text) << c.name;
    // The evening is needed because 30 hours back from 00:20 is two days earlier and shows a date,
    // while 30 hours back from 20:00 is just the previous day.
    const QDateTime evening(QDate(2024, 6, 10), QTime(20, 0));
    EXPECT_EQ(momentTime(QDateTime(QDate(2024, 6, 9), QTime(14, 0)), evening), i18n::t("im.moments.yesterday"))
        << "30 h ago on the previous day";
    EXPECT_EQ(albumDate(now.addSecs(-60), now), std::pair(i18n::t("im.timeline.today"), QString()));
    // A range it does not know takes the label for everything rather than an empty one.
    EXPECT_EQ(rangeLabel("2y"), i18n::t("im.moments.rangeAll"));

    const auto name = [](const QString& id) { return "N" + id; };
    // The tag list is empty, so the chosen tag has no name to show and the bare title is used.
    EXPECT_EQ(visibilitySummary(MomentVisibility{"include", {"gone"}, {}}, {}, name), i18n::t("im.moments.includeTitle"));
    // Four names are written out. From five on the first four are followed by the total, 5, and
    // not by the one left out.
    EXPECT_EQ(nameList({"a", "b", "c", "d"}), QStringList({"a", "b", "c", "d"}).join(i18n::t("im.moments.listSep")));
    EXPECT_EQ(nameList({"a", "b", "c", "d", "e"}),
              i18n::t("app.im.moments.listMore",
                      {{"names", QStringList({"a", "b", "c", "d"}).join(i18n::t("im.moments.listSep"))}, {"n", 5}}));
    EXPECT_EQ(noteSummary(MomentNote{"n", "p", "a", "comment", "own text"}), "own text");
    MomentPost videoFirst;
    videoFirst.media = {MomentMedia{"video", "v", "", 0, 0, 0}, MomentMedia{"img", "pic", "", 0, 0, 0}};
    // The first item decides: it is a video without a thumb, and the picture after it does not
    // step in.
    EXPECT_FALSE(previewImage(videoFirst));
    struct Size {
        qint64 w, h;
        QSizeF size;
    };
    // The longer side becomes 200, and the ratio stops at 3 to 1: 4000 x 1000 would give a height
    // of 50 but gets 200 / 3, about 66.7. A side of 0 has no ratio and gives a square of 150.
    for (const Size& c : std::vector<Size>{{4000, 1000, {200, 200.0 / 3}}, {1000, 4000, {200.0 / 3, 200}}, {1000, 0, {150, 150}}}) {
        const QSizeF s = singleMediaSize(MomentMedia{"img", "u", "", c.w, c.h, 0}, 200);
        EXPECT_NEAR(s.width(), c.size.width(), 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(s.height(), c.size.height(), 0.01) << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace fenk::moments
