/*
 * Checks the text helpers, captions and rich message kinds with small inputs and exact results.
 * The first tests cover index letters, mentions and one-line summaries. The caption test follows a
 * caption from reading it, through writing it into ex, to sending it along with several items. The
 * rich tests read places, links and articles out of messages, then check what remains of a message
 * when it is copied for use elsewhere. Several results are compared as serialized JSON, so key
 * order and spacing count as part of the result.
 */
#include "im/kinds/caption.h"
#include "im/kinds/rich.h"
#include "kinds_fixtures.h"
#include "support/await.h"
#include "services/text_summary.h"
#include "util/text/text_util.h"

#include <gtest/gtest.h>

using namespace fenk;
using fenk::test::customMsg;
using fenk::test::textMsg;
using fenk::test::tr;
using fenk::test::withEx;

TEST(TextUtil, IndexLetters) {
    EXPECT_EQ(text_util::gb2312Pinyin().size(), 599);
    // The letter comes from the first character after trimming. Digits, emoji and blank names go
    // under "#", and so does "Ägir", since the accent is not stripped. A lone high surrogate has
    // no second half to read, whether the trimmed name ends there or goes on with a space.
    const std::vector<std::pair<QString, QString>> cases = {{"  zoe", "Z"},
                                                            {QStringLiteral("张三"), "Z"},
                                                            {QStringLiteral("单"), "S"},
                                                            {QStringLiteral("艾"), "#"},
                                                            {"", "#"},
                                                            {"   ", "#"},
                                                            {"9lives", "#"},
                                                            {QStringLiteral("\U0001F600x"), "#"},
                                                            {QStringLiteral("Ägir"), "#"},
                                                            {"\tbob\n", "B"},
                                                            // A lone high surrogate is the whole trimmed name.
                                                            {QString(QChar(0xD83D)) + " ", "#"},
                                                            {QString(QChar(0xD83D)) + " x", "#"}};
    for (const auto& [name, letter] : cases)
        EXPECT_EQ(text_util::initialLetter(name), letter) << name.toStdString();
}

TEST(TextUtil, Mentions) {
    struct Insert {
        QString text;
        int cursor;
        QString result;
        int newCursor;
    };
    // A space is put before the mention unless the text is empty or already has one there, and one
    // always follows. The cursor lands after that last space: "ab" at 1 gains the 6 characters "
    // @Ann ", so it moves to 7. A cursor past the end, such as 99, is pulled back to the end.
    const std::vector<Insert> inserts = {{"hi", 2, "hi @Ann ", 8},
                                         {"hi ", 3, "hi @Ann ", 8},
                                         {"", 0, "@Ann ", 5},
                                         {"hi", 99, "hi @Ann ", 8},
                                         {"ab", 1, "a @Ann b", 7}};
    for (const Insert& c : inserts)
        EXPECT_EQ(text_util::insertMention(c.text, c.cursor, "Ann"),
                  std::make_pair(c.result, c.newCursor))
            << c.text.toStdString() << "@" << c.cursor;

    // The names overlap on purpose: Ann is the start of Ann Lee, u3 has no name and must never
    // match, and u4 is named like the word for everyone.
    const std::vector<std::pair<QString, QString>> names = {
        {"u1", "Ann"}, {"u2", "Ann Lee"}, {"u3", ""}, {"u4", QStringLiteral("所有人")}};
    // The longest name wins, so u1 is not reported as well.
    EXPECT_EQ(text_util::parseAt("@Ann Lee and more", names, true), QStringList{"u2"});
    // A person mentioned twice is listed once.
    EXPECT_EQ(text_util::parseAt("@Ann x @Ann", names, true), QStringList{"u1"});
    EXPECT_EQ(text_util::parseAt(QStringLiteral("@所有人 hi"), names, true),
              QStringList{text_util::kAtAllTag});
    // Without the right to mention everyone, the same text falls back to the member who has that
    // name.
    EXPECT_EQ(text_util::parseAt(QStringLiteral("@所有人 hi"), names, false), QStringList{"u4"});
    // The last argument adds the word for everyone in the interface language, next to the built-in
    // one.
    EXPECT_EQ(text_util::parseAt("@" + tr("app.chat.chatPage.everyone") + " @Ann", names, true,
                                 tr("app.chat.chatPage.everyone")),
              (QStringList{text_util::kAtAllTag, "u1"}));
}

TEST(TextUtil, Summaries) {
    // A file without a name still gets its label, trimmed so that no space is left where the name
    // would be. Type 101 has no summary of its own and gives an empty text.
    const std::vector<std::tuple<int, std::optional<QString>, QString>> cases = {
        {105, std::nullopt, tr("im.summary.file", {{"name", ""}}).trimmed()},
        {105, QString("a.pdf"), tr("im.summary.file", {{"name", "a.pdf"}})},
        {1501, std::nullopt, tr("im.summary.system")},
        {117, std::nullopt, tr("im.summary.message")},
        {2101, std::nullopt, tr("im.summary.revoked")},
        {101, std::nullopt, ""}};
    for (const auto& [type, file, text] : cases)
        EXPECT_EQ(text_util::summarize(type, file), text) << type;
    // A missing text that came back as its own key would make both sides of the comparisons above
    // equal, so the pack is checked separately.
    EXPECT_NE(tr("im.summary.system"), "im.summary.system") << "the texts are in the pack";
}

TEST(Captions, ReadWriteAndSendEach) {
    // The caption is trimmed and survives burn, but once hides it. A text message has no caption
    // even when its ex holds one.
    Json file = withEx(Json{{"contentType", 105}}, {{"caption", "  note  "}, {"burn", 10}});
    EXPECT_EQ(caption::captionOf(file), "note");
    EXPECT_EQ(caption::captionOf(withEx(file, {{"caption", "note"}, {"once", true}})), "");
    EXPECT_EQ(caption::captionOf(withEx(textMsg("x"), {{"caption", "c"}})), "");

    // A blank caption adds nothing, so an absent ex stays absent. Removing the last key from an
    // existing ex leaves an empty object instead.
    EXPECT_EQ(caption::exWithCaption(std::nullopt, " "), std::nullopt);
    EXPECT_EQ(caption::exWithCaption(std::string(R"({"caption":"x"})"), ""), "{}");
    EXPECT_EQ(caption::exWithCaption(std::string(R"({"a":1})"), " c "), R"({"a":1,"caption":"c"})");
    // Replacing every null character with nothing leaves an empty string, so this is the full
    // allowance of 1024.
    EXPECT_EQ(caption::captionLeft(QString(1000, QChar(0)).replace(QChar(0), QString())), 1024);
    QString emoji;
    for (int i = 0; i < 1000; ++i) emoji += QStringLiteral("\U0001F600");
    // 1000 emoji are 2000 UTF-16 units, yet 24 remain, so the allowance counts code points: 1024 -
    // 1000.
    EXPECT_EQ(caption::captionLeft(emoji), 24);

    std::vector<QString> got;
    // The caption stays with the items until one is sent. Item 1 fails, so item 2 gets the caption
    // again; it succeeds, and item 3 goes without.
    test::await(caption::sendEach<int>({1, 2, 3}, " cap ",
                                       [&](const int& item, QString c) -> QCoro::Task<bool> {
                                           got.push_back(c);
                                           co_return item == 2;
                                       }));
    EXPECT_EQ(got, (std::vector<QString>{"cap", "cap", ""}));
}

TEST(Rich, PlacesLinksAndFavourites) {
    // A description that is not JSON is taken whole as the name. The longitude is left out to show
    // that it reads as 0.
    Json loc = {{"contentType", 109},
                {"locationElem", {{"description", "Old Town"}, {"latitude", 1.5}}}};
    auto place = rich::parsePlace(loc);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->name, "Old Town");
    EXPECT_EQ(place->address, "");
    EXPECT_EQ(place->longitude, 0);
    // Both parts are trimmed, and name comes before address, which is not alphabetical order.
    EXPECT_EQ(rich::locationDescription(" A ", " b "), R"({"name":"A","address":"b"})");
    // Latitude comes first, and the whole number 13 is written as 13.0. The label is
    // percent-encoded as UTF-8, with its parentheses kept.
    EXPECT_EQ(rich::mapLink("Caf\u00e9 (1)", 52.5, 13),
              "geo:52.5,13.0?q=52.5,13.0(Caf%C3%A9%20(1))");

    // A link ends at full-width punctuation, and closing marks such as "!?" or ")" are left off.
    // The scheme matches in any case and is returned as typed.
    const std::vector<std::pair<QString, std::optional<QString>>> urls = {
        {QStringLiteral("看这个https://a.cn/x。好的"), "https://a.cn/x"},
        {"see HTTP://a.com/p!?", "HTTP://a.com/p"},
        {"(https://a.com/x) done", "https://a.com/x"},
        {"no link here", std::nullopt}};
    for (const auto& [text, url] : urls) EXPECT_EQ(rich::firstUrl(text), url) << text.toStdString();

    // The message is the same in both calls, so the text passed beside it decides between link and
    // text.
    EXPECT_EQ(rich::favoriteFrom(textMsg("x"), "read https://a.com")->kind, "link");
    EXPECT_EQ(rich::favoriteFrom(textMsg("x"), "plain")->kind, "text");
    EXPECT_FALSE(rich::favoriteFrom(customMsg({{"type", "fenk.bot"}}), "s"));
    const ArticleCard card{"a1", "T", "S", ""};
    // A round trip: the card is written as JSON, wrapped in a message and read back, and must come
    // out equal, empty field included.
    Json article = customMsg(Json::parse(rich::articleData(card)));
    EXPECT_EQ(rich::parseArticle(article), card);
    EXPECT_EQ(rich::favoriteFrom(article, "s")->kind, "article");
    EXPECT_EQ(rich::favoriteKinds().size(), 9u);
}

TEST(Rich, PortableCopiesDropPrivateOptions) {
    Json picture = withEx(Json{{"clientMsgID", "p"},
                               {"contentType", 102},
                               {"status", 1},
                               {"pictureElem", {{"sourcePath", "/x"}}},
                               {"seq", 4}},
                          {{"caption", "c"}, {"burn", 10}});
    const Json portable = rich::portableJson(picture);
    EXPECT_FALSE(portable.contains("seq"));
    EXPECT_EQ(portable["ex"], R"({"caption":"c"})") << "burn is dropped";
    // The source has status 1; the copy to forward is marked 2 whatever state the original was in.
    EXPECT_EQ(rich::forwardable(picture)["status"], 2);
    // When both sticker keys are present, the copy keeps sticker and drops quickReply.
    const Json sticker =
        rich::portableJson(withEx(textMsg("[x]"), {{"sticker", "mao/ok"}, {"quickReply", "ok"}}));
    EXPECT_EQ(sticker["ex"], R"({"sticker":"mao/ok"})");
    // Quoting a part turns the quote message into a plain text message that holds just that part.
    const Json quoted =
        rich::quoteExcerpt(Json{{"contentType", 114}, {"quoteElem", {{"text", "q"}}}}, "part");
    EXPECT_EQ(quoted["contentType"], 101);
    EXPECT_EQ(quoted["textElem"]["content"], "part");
    // The key must exist with a null value, because reading a missing key from a const Json is
    // undefined.
    EXPECT_TRUE(quoted["quoteElem"].is_null());
}
