/*
 * Checks how stickers are read from a message's ex, kept in a recent list, suggested for typed
 * text and found by search. A sticker is a mascot and an id, written as "mascot/id", and that key
 * is what most checks compare. Messages may carry the key itself or a quickReply name, which is
 * mapped to a tuanzi sticker. Suggestion works in two steps: the typed text gives ids, and each id
 * is then spread over the mascots in order of preference.
 */
#include "im/kinds/sticker_suggest.h"
#include "kinds_fixtures.h"

#include <gtest/gtest.h>

using namespace fenk;
using fenk::test::textMsg;
using fenk::test::withEx;

namespace {
// Keeps the order of the list, so one comparison checks both the stickers and their ranking.
QStringList keys(const QList<Sticker>& list) {
    QStringList out;
    for (const Sticker& s : list) out << s.key();
    return out;
}
}  // namespace

TEST(Stickers, Recognition) {
    // Carries the same valid key as the first row below, so the content type is the one thing that
    // can rule it out.
    Json picture = withEx(textMsg("x"), {{"sticker", "mao/love"}});
    picture["contentType"] = 102;
    struct Case {
        const char* name;
        Json msg;
        std::optional<QString> key;
    };
    // A sticker value that is present decides alone: the unknown mascot cat gives nothing although
    // quickReply is valid. A null value counts as absent and lets quickReply in. Some names map to
    // another id, such as what to doing and yay to great; hello and bye are ids already.
    const std::vector<Case> cases = {
        {"sticker key", withEx(textMsg("[Love]"), {{"sticker", "mao/love"}}), "mao/love"},
        {"unknown mascot wins over quickReply",
         withEx(textMsg("x"), {{"sticker", "cat/love"}, {"quickReply", "hello"}}), std::nullopt},
        {"old name what", withEx(textMsg("x"), {{"quickReply", "what"}}), "tuanzi/doing"},
        {"old name yay", withEx(textMsg("x"), {{"quickReply", "yay"}}), "tuanzi/great"},
        {"name as id", withEx(textMsg("x"), {{"quickReply", "hello"}}), "tuanzi/hello"},
        {"neither key", withEx(textMsg("x"), {{"caption", "c"}}), std::nullopt},
        {"picture never", picture, std::nullopt},
        {"null sticker falls back",
         withEx(textMsg("x"), {{"sticker", nullptr}, {"quickReply", "bye"}}), "tuanzi/bye"},
    };
    for (const Case& c : cases) {
        auto s = stickers::stickerOf(c.msg);
        EXPECT_EQ(s ? std::optional(s->key()) : std::nullopt, c.key) << c.name;
    }
    // Writing a sticker removes quickReply and keeps unrelated keys. The comparison is on the
    // exact string, so key order matters too.
    EXPECT_EQ(stickers::exWithSticker(std::string(R"({"quickReply":"ok","a":1})"), {"yun", "ok"}),
              R"({"a":1,"sticker":"yun/ok"})");
    EXPECT_EQ(Sticker({"mao", "hug"}).asset(), "assets/stickers/mao/hug.png");
}

TEST(Stickers, RecentList) {
    const Sticker hello{"tuanzi", "hello"}, bye{"mao", "bye"};
    QString recent = stickers::pushRecent(std::nullopt, hello);
    recent = stickers::pushRecent(recent, bye);
    // Pushing hello again moves it to the front and leaves no second copy, hence two entries and
    // not three.
    recent = stickers::pushRecent(recent, hello);
    EXPECT_EQ(recent, "tuanzi/hello,mao/bye");
    // Adds 17 different stickers to the 2 already there. Of these 19 the newest 16 stay, so bye,
    // hello and the first yun sticker fall out, and the second one pushed ends up last.
    for (const QString& id : stickers::stickerIds().mid(0, 17))
        recent = stickers::pushRecent(recent, {"yun", id});
    // Neither appended entry may show up in the result: junk has no mascot part and cat is not a
    // known mascot.
    const QList<Sticker> list = stickers::parseRecent(recent + ",junk,cat/ok");
    ASSERT_EQ(list.size(), 16);
    EXPECT_EQ(list.first().key(), "yun/proud") << "the 17th pushed is first";
    EXPECT_EQ(list.last().key(), "yun/morning") << "the oldest ones dropped";
}

TEST(StickerSuggest, SuggestionsForTypedText) {
    struct Case {
        const char* name;
        QString typed;
        QStringList ids;
    };
    // Text is folded before matching: case, full-width letters, closing marks, curly quotes and
    // repeated spaces make no difference. When several rows match, their ids are joined in a fixed
    // order, as with haha before cry. Length also rules text out: four ha characters suggest haha,
    // while nine of the same character suggest nothing.
    const std::vector<Case> cases = {
        {"hello with marks", "Hello!!", {"hello"}},
        {"full-width capitals", QStringLiteral("ＨＥＬＬＯ"), {"hello"}},
        {"four ha", QStringLiteral("哈哈哈哈"), {"haha"}},
        {"two question marks", "??", {"what"}},
        {"ellipsis", QStringLiteral("…"), {"speechless"}},
        {"five fives", "55555", {"haha", "cry"}},
        {"three fives", "555", {"haha", "cry"}},
        {"hao in two rows", QStringLiteral("好"), {"ok", "okay"}},
        {"en en en by pattern", QStringLiteral("嗯嗯嗯"), {"ok", "okay"}},
        {"curly quote folded", QStringLiteral("i\u2019m home"), {"home"}},
        {"spaces inside collapse", "good   night", {"night"}},
        {"49 code units", QString(49, 'a'), {}},
        {"nine Han characters", QString(9, QChar(0x54C8)), {}},
        {"nine short words", "a b c d e f g h i", {}},
        {"ordinary sentence", "see you at the station", {}},
        {"only spaces", "   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sticker_suggest::stickerSuggestIds(c.typed), c.ids) << c.name;

    // A Han character counts as one unit and so does a run of Latin letters, so "ok好" is 1 + 1 =
    // 2.
    const std::vector<std::pair<QString, int>> units = {
        {"ok", 1}, {QStringLiteral("好的"), 2}, {QStringLiteral("ok好"), 2}, {"good morning", 2}};
    for (const auto& [text, n] : units)
        EXPECT_EQ(sticker_suggest::stickerTypedUnits(text), n) << text.toStdString();
}

TEST(StickerSuggest, MascotOrderAndWhereItApplies) {
    // The preferred mascot moves to the front and the others keep the order tuanzi, mao, yun. An
    // unknown one such as dragon leaves that order unchanged.
    EXPECT_EQ(keys(sticker_suggest::stickerSuggestions("hello", QString("mao"))),
              (QStringList{"mao/hello", "tuanzi/hello", "yun/hello"}));
    EXPECT_EQ(keys(sticker_suggest::stickerSuggestions("hello", QString("dragon"))),
              (QStringList{"tuanzi/hello", "mao/hello", "yun/hello"}));
    EXPECT_TRUE(sticker_suggest::stickerSuggestions("nothing here at all", std::nullopt).isEmpty());

    struct Chat {
        bool bot, group;
        std::optional<QString> peer;
        bool on;
    };
    // A one-to-one chat needs a known peer that is neither a bot nor one of the two service
    // accounts. A group passes even with the bot flag set and no peer.
    const std::vector<Chat> chats = {{false, false, QString("b"), true},
                                     {true, false, QString("b"), false},
                                     {false, false, QString("fenkservice"), false},
                                     {false, false, QString("fenknotice"), false},
                                     {false, false, std::nullopt, false},
                                     {true, true, std::nullopt, true}};
    for (const Chat& c : chats)
        EXPECT_EQ(sticker_suggest::stickerChat(c.bot, c.group, c.peer), c.on)
            << c.peer.value_or("none").toStdString();
}

TEST(Stickers, SearchFindsBothForms) {
    // The built-in words: "好的" is the word of ok, "OK" of okay.
    auto [names, ids] = stickers::stickersMatching(" ok ");
    // The query is trimmed and matched without regard to case against the words, not the ids;
    // otherwise the id ok would be found as well.
    EXPECT_EQ(ids, QStringList{"okay"});
    EXPECT_EQ(names, QStringList{"okay"});
    // The query comes from the word table itself, so this check does not depend on how that word
    // is spelled.
    auto [angryNames, angryIds] = stickers::stickersMatching(stickers::stickerWord("hmph"));
    EXPECT_EQ(angryIds, QStringList{"hmph"});
    EXPECT_EQ(angryNames, (QStringList{"hmph", "angry"})) << "old messages named hmph angry";
    // A blank query finds nothing; it must not match every word.
    EXPECT_EQ(stickers::stickersMatching("  ").second, QStringList{});
}
