/*
 * Checks how the interface language is chosen, how its texts are found and how packs of texts are
 * read and merged. Initialising a language layers its asset pack, the cached copy in the
 * preferences and a fetched refresh, with the built-in Chinese pack beneath for missing keys. The
 * language is state of the whole process, so the fixture swaps in fake preferences and a private
 * assets folder and puts Chinese back afterwards. The pack tests work on the parser directly, and
 * one runs the CMake merge script that produces packs for the build.
 */
#include "services/i18n.h"
#include "services/i18n_pack.h"
#include "services/preferences.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <tuple>

namespace fenk::i18n {
namespace {

using test::await;

// Switches the process language under fake preferences and a private assets folder.
class I18nTest : public ::testing::Test {
protected:
    // With a private folder, a test sees just the asset packs it wrote itself, not the shipped
    // ones.
    void SetUp() override { setAssetsRoot(assets_.path()); }
    // The fetcher goes first: the tests' fetchers refer to locals of the test body, which no
    // longer exist at this point. The language is stored before initI18n because that is where it
    // is read.
    void TearDown() override {
        setPackFetcher({});
        setAssetsRoot({});
        prefs_->setString("lang", "zh-CN");
        await(initI18n());  // back to the built-in pack for the other tests
    }
    // The file is closed, and so fully written, when this returns. Call it before useLang, which
    // loads the packs.
    void writeAsset(const QString& lang, const QByteArray& json) {
        QDir(assets_.path()).mkpath("assets/i18n");
        QFile f(assets_.filePath("assets/i18n/" + lang + ".json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    // Loads the asset and cache layers before it returns; a fetched refresh may arrive later, so
    // tests wait for that separately.
    void useLang(const QString& lang) {
        prefs_->setString("lang", lang);
        await(initI18n());
    }
    ScopedFakePreferences prefs_;
    QTemporaryDir assets_;
};

TEST(PickLang, SystemTags) {
    struct Case {
        QStringList tags;
        QString lang;
    };
    // The first tag with a supported language wins, so German is passed over for Korean, and
    // English is the last resort. Chinese splits by script or region: Hant, HK, MO and TW lead to
    // zh-TW, the rest to zh-CN. Hyphen or underscore and upper or lower case make no difference,
    // but the language part must match whole: "thai" is not "th".
    const std::vector<Case> cases = {
        {{"zh-Hant-HK"}, "zh-TW"},  {{"zh_HK"}, "zh-TW"},
        {{"zh-MO"}, "zh-TW"},       {{"zh-Hans-CN"}, "zh-CN"},
        {{"ZH"}, "zh-CN"},          {{"de-DE", "fr-FR"}, "en"},
        {{"ja-JP"}, "ja"},          {{"de", "ko-KR"}, "ko"},
        {{"vi_VN", "zh-TW"}, "vi"}, {{}, "en"},
        {{"en-GB"}, "en"},          {{"thai"}, "en"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pickLang(c.tags), c.lang) << c.tags.join(",").toStdString();
}

TEST(LangName, KnownAndUnknownCodes) {
    EXPECT_EQ(langName("ja"), "日本語");
    EXPECT_EQ(langName("de"), "de");
}

TEST_F(I18nTest, ChineseNeverFetchesAPack) {
    QStringList asked;
    setPackFetcher([&](QString lang) -> QCoro::Task<std::optional<QByteArray>> {
        asked << lang;
        co_return QByteArray(R"({"lang.title":"x"})");
    });
    useLang("zh-CN");
    test::processEvents();
    EXPECT_TRUE(asked.isEmpty());
    // A cached pack would be stored under a key with this prefix, so none may appear.
    for (const auto& key : prefs_->keys())
        EXPECT_FALSE(key.startsWith("i18n.")) << key.toStdString();
    EXPECT_EQ(t("api.bizApi.requestFailed", {{"status", 503}}), "请求失败 503");
    // An unknown key comes back unchanged, and its arguments are ignored.
    EXPECT_EQ(t("no.such.key", {{"n", 1}}), "no.such.key");
    EXPECT_EQ(currentLocale(), QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(langTitle(), "语言");
}

TEST_F(I18nTest, PacksAreLayeredAssetThenCacheThenRefresh) {
    writeAsset("en", R"({"k.asset":"asset","k.cached":"asset","k.fresh":"asset","k.num":7})");
    prefs_->setString("i18n.en", R"({"k.cached":"cached","k.fresh":"cached"})");
    // The fetcher reads this variable at the time of the call, so resetting it further down turns
    // the same fetcher into one that fails.
    std::optional<QByteArray> reply = QByteArray(R"({"k.fresh":"fresh"})");
    setPackFetcher([&](QString lang) -> QCoro::Task<std::optional<QByteArray>> {
        EXPECT_EQ(lang, "en");
        co_return reply;
    });
    useLang("en");
    // The refresh may end after initI18n has returned, so its text is waited for.
    ASSERT_TRUE(test::waitUntil([] { return t("k.fresh") == "fresh"; }));
    EXPECT_EQ(t("k.asset"), "asset");
    EXPECT_EQ(t("k.cached"), "cached");
    EXPECT_EQ(t("k.num"), "7");  // values become text
    EXPECT_EQ(t("api.bizApi.requestFailed", {{"status", 500}}),
              "请求失败 500");  // built-in fallback
    // The fetched pack replaces the stored one as a whole: k.cached is gone from the preferences,
    // though it still answers from memory until the next load.
    EXPECT_EQ(prefs_->getString("i18n.en"), R"({"k.fresh":"fresh"})");
    // Outside Chinese the title joins the language's own word and the Chinese one. This pack has
    // no lang.title, so both halves are the same.
    EXPECT_EQ(langTitle(), "语言 · 语言");  // the title falls back to the built-in text

    // A damaged cache and a failed refresh keep the language's asset texts.
    prefs_->setString("i18n.en", "{not json");
    reply.reset();
    useLang("en");
    // Gives the failing refresh its chance to run, so the checks below see its effect, if it had
    // one.
    test::processEvents();
    EXPECT_EQ(t("k.cached"), "asset");
    // A failed refresh writes nothing, so even the unreadable cache text stays as it was.
    EXPECT_EQ(prefs_->getString("i18n.en"), "{not json");
}

TEST_F(I18nTest, SwitchingLanguageSignalsAndCanFollowTheSystem) {
    writeAsset("en", R"({"lang.title":"Language"})");
    // The counter is compared with its earlier value since other tests in the process also move
    // it; one switch must signal exactly once.
    const int before = langChanged().get();
    await(setLang("en"));
    EXPECT_EQ(appLang(), "en");
    EXPECT_EQ(langChoice(), "en");
    EXPECT_EQ(t("lang.title"), "Language");
    EXPECT_EQ(langChanged().get(), before + 1);
    // An empty choice means following the system: the stored entry is removed rather than saved as
    // an empty text.
    await(setLang(""));
    EXPECT_FALSE(prefs_->contains("lang"));
    EXPECT_EQ(appLang(), systemLang());
}

TEST_F(I18nTest, ServerTextsAndPatterns) {
    useLang("zh-CN");
    EXPECT_EQ(tServer("最多只能置顶 25 条消息"), "最多只能置顶 25 条消息");
    // The part after "srv:" is the back end's Chinese wording, where names in braces are slots.
    // What a slot matches is put into the same slot of the translation.
    writeAsset("en", R"({
        "srv:账号不存在": "No such account.",
        "srv:{a} {b}": "slots only: never used",
        "srv:{a}{b}": "slots only: never used",
        "srv:最多只能置顶 {max} 条消息": "You can pin up to {max} messages.",
        "srv:{name} 邀请 {who} 加入了群聊": "{name} invited {who} to the group"
    })");
    useLang("en");
    struct Case {
        QString message, text;
    };
    // "最多只能置顶 25 条消息" matches the template with max = 25, which then fills {max} in the English
    // text. Templates made of slots alone would match nearly any message, so they are passed over
    // and "x y" comes back unchanged.
    const std::vector<Case> cases = {
        {"账号不存在", "No such account."},
        {"最多只能置顶 25 条消息", "You can pin up to 25 messages."},
        {"小明 邀请 小红 加入了群聊", "小明 invited 小红 to the group"},
        {"最多只能置顶 条消息", "最多只能置顶 条消息"},  // a slot needs at least one character
        {"x y", "x y"},                                  // the slots-only templates match nothing
        {"账号或密码错误", "账号或密码错误"},  // missing in this pack: the back end's wording
    };
    for (const auto& c : cases) EXPECT_EQ(tServer(c.message), c.text) << c.message.toStdString();
}

TEST_F(I18nTest, ACountOfOneTakesTheSingularWhereTheLanguageHasOne) {
    // The shipped packs (next to the program), as the app reads them.
    setAssetsRoot({});
    struct Case {
        const char* lang;
        QVariant n;
        QString text;
    };
    // The singular applies to the number one in whatever type it arrives, int, qint64 or text, but
    // not to 0 or to 11. Chinese has one form for all counts.
    const std::vector<Case> cases = {
        {"en", 1, "1 subscriber"},      {"en", qint64(1), "1 subscriber"}, {"en", 0, "0 subscribers"},
        {"en", 2, "2 subscribers"},     {"en", 11, "11 subscribers"},      {"en", "1", "1 subscriber"},
        {"zh-CN", 1, "1 位订阅者"},      {"zh-CN", 3, "3 位订阅者"},
    };
    for (const auto& c : cases) {
        useLang(c.lang);
        EXPECT_EQ(t("channels.subscribers", {{"n", c.n}}), c.text) << c.lang << " " << c.n.toString().toStdString();
    }
    // Counts across the packs: the title bar's stories, a note's comments, the vault, a pair's stats.
    const std::vector<std::tuple<const char*, const char*, int, QString>> shipped = {
        {"en", "story.count", 1, "1 story"},          {"en", "story.count", 2, "2 stories"},
        {"en", "square.commentsN", 1, "1 comment"},   {"en", "square.commentsN", 0, "0 comments"},
        {"en", "vault.count", 1, "1 item"},           {"en", "vault.count", 7, "7 items"},
        {"en", "pairsHist.statsPhotos", 1, "1 photo"}, {"en", "devices.daysAgo", 1, "1 day ago"},
        {"zh-CN", "story.count", 1, "1 条动态"},       {"zh-CN", "square.commentsN", 1, "1 条评论"},
    };
    for (const auto& [lang, key, n, text] : shipped) {
        useLang(lang);
        EXPECT_EQ(t(key, {{"n", n}}), text) << lang << " " << key << " " << n;
    }
    useLang("en");
    EXPECT_EQ(t("chat.memberCount", {{"n", 1}}), "1 member");
    // With no argument called n, the plural is taken and its slot stays in the text unfilled.
    EXPECT_EQ(t("chat.memberCount", {{"count", 1}}), "{n} members") << "only {n} counts";

    // A pack without the singular keeps its own plural rather than another language's form.
    setAssetsRoot(assets_.path());
    writeAsset("en", R"({"channels.subscribers": "{n} readers"})");
    useLang("en");
    EXPECT_EQ(t("channels.subscribers", {{"n", 1}}), "1 readers");
}

TEST_F(I18nTest, CompactCounts) {
    struct Case {
        const char* lang;
        qint64 n;
        QString text;
    };
    // Counts below 10,000 are written out, and negative ones become 0. Above that, English steps
    // by thousands and Chinese, Japanese and Korean by ten thousands. One decimal is kept below
    // ten units and dropped when it is zero: 1,060,000 is 1.06 million, so 1.1M, while 123,456 is
    // 12.3 units of 万, so 12万. Vietnamese uses a decimal comma.
    const std::vector<Case> cases = {
        {"en", 9'999, "9999"},           {"en", 12'345, "12K"},
        {"zh-CN", 15'400, "1.5万"},      {"zh-CN", 10'000, "1万"},
        {"vi", 1'500'000, "1,5 Tr"},     {"en", 100'000, "100K"},
        {"ko", 9'960, "9960"},           {"en", -5, "0"},
        {"zh-TW", 250'000'000, "2.5億"}, {"en", 2'000'000'000, "2B"},
        {"ja", 123'456, "12万"},         {"en", 1'060'000, "1.1M"},
        {"th", 10'000, "10K"},           {"ko", 30'000, "3만"},
    };
    for (const auto& c : cases) {
        useLang(c.lang);
        EXPECT_EQ(compactCount(c.n), c.text) << c.lang << " " << c.n;
    }
}

}  // namespace
}  // namespace fenk::i18n

// Packs are read in one pass; what is not a flat object of texts keeps its old reading.
TEST(I18nPack, ReadsTextsInOrderAndOddPacksAsBefore) {
    using fenk::i18n::detail::Pack;
    // A repeated key keeps its first place but takes its last text.
    const auto flat = Pack::fromJson(R"({"b":"2","a":"1","b":"3"})");
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->keys(), (QStringList{"b", "a"}));
    EXPECT_EQ(*flat->find("b"), "3");
    // Values that are not texts are kept as the JSON they were written in, so an object or a
    // number can still be looked up.
    const auto nested = Pack::fromJson(R"({"a":"1","n":{"x":1},"z":2})");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->keys(), (QStringList{"a", "n", "z"}));
    EXPECT_EQ(*nested->find("n"), R"({"x":1})");
    EXPECT_EQ(*nested->find("z"), "2");
    const auto escaped = Pack::fromJson(R"({"e":"\u4e2d\ud83d\ude00\n\"q\""})");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(*escaped->find("e"), QString::fromUtf8("中😀\n\"q\""));
    // Each of these must be refused as a whole: empty or unfinished input, a top level that is no
    // object, anything after the closing brace, a byte that is not UTF-8, half a surrogate pair, a
    // missing or surplus comma, a missing colon, a raw tab inside a text and an unknown escape,
    // even in a key.
    for (const char* bad : {"", "{", "[\"a\"]", "\"text\"", "{\"a\":\"1\"} x", "{\"a\":\"\xff\"}",
                            R"({"a":"\ud800"})", R"({"a":"1",})", R"({"a" "1"})", R"({"a":"1" "b":"2"})",
                            "{\"a\":\"x\ty\"}", R"({"a":"1"}})", R"({"\q":"1"})"}) {
        EXPECT_FALSE(Pack::fromJson(bad)) << bad;
    }
    EXPECT_TRUE(Pack::fromJson("{}"));
    EXPECT_TRUE(Pack::fromJson(" \n{ } \n"));
}

// Texts are kept as read: escaped keys, spaces around the colons, every kind
// of text beside the plain ones, and overlays that replace and add.
TEST(I18nPack, FindsEveryTextAsWrittenAndOverlaysInPlace) {
    using fenk::i18n::detail::Pack;
    // An empty key and an empty text are both valid, so an empty result has to stay distinct from
    // a missing one.
    const auto pack = Pack::fromJson(
        "{ \"plain\" : \"one\" ,\n\t\"k\\\"q\":\"two\\/\",\"\":\"empty key\", \"e\":\"\",\r\n"
        "\"中文\": \"三\"\n}\n");
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->keys(), (QStringList{"plain", "k\"q", "", "e", QString::fromUtf8("中文")}));
    EXPECT_EQ(pack->find("plain"), "one");
    EXPECT_EQ(pack->find("k\"q"), "two/");
    EXPECT_EQ(pack->find(""), "empty key");
    EXPECT_EQ(pack->find("e"), "");
    EXPECT_EQ(pack->find(QString::fromUtf8("中文")), QString::fromUtf8("三"));
    EXPECT_FALSE(pack->find("missing"));
    // The start of an existing key must not count as a match.
    EXPECT_FALSE(pack->find("plai"));

    const auto over = Pack::fromJson(R"({"new":"4","plain":"uno","e":"x\ny"})");
    ASSERT_TRUE(over);
    // Keys of the lower pack keep their places even where their text is replaced; new keys are
    // added at the end.
    const Pack both = pack->overlaid(*over);
    EXPECT_EQ(both.keys(), (QStringList{"plain", "k\"q", "", "e", QString::fromUtf8("中文"), "new"}));
    EXPECT_EQ(both.find("plain"), "uno");
    EXPECT_EQ(both.find("e"), "x\ny");
    EXPECT_EQ(both.find("new"), "4");
    EXPECT_EQ(both.find("k\"q"), "two/");
    EXPECT_EQ(pack->find("plain"), "one");  // the pack laid under is unchanged
    EXPECT_TRUE(*Pack::fromAnyJson(R"({"new":"4","plain":"uno","e":"x\ny"})") == *over);
}

// Packs from the server are outside input: one nested past any pack's depth or
// larger than any pack is refused, never read.
TEST(I18nPack, RefusesPacksTooDeepOrTooLarge) {
    using fenk::i18n::detail::Pack;
    // A reader that calls itself for each level would run out of stack on 100,000 brackets, so the
    // depth has to be limited while reading.
    const QByteArray deep = "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    EXPECT_FALSE(Pack::fromJson(deep));
    const QByteArray shallow = "{\"a\":" + QByteArray(8, '[') + QByteArray(8, ']') + "}";
    ASSERT_TRUE(Pack::fromJson(shallow));
    EXPECT_EQ(Pack::fromJson(shallow)->find("a"), "[[[[[[[[]]]]]]]]");
    // The text alone is as long as the limit, and the braces, key and quotes add 8 bytes, so the
    // whole pack is just over it.
    QByteArray large = "{\"a\":\"" + QByteArray(fenk::i18n::detail::kMaxPackBytes, 'x') + "\"}";
    EXPECT_FALSE(Pack::fromJson(large));
}

// Packs written in key order are indexed as they stand; any other order (or a
// repeated key anywhere) is sorted: both find each key's last text, keep keys
// where they first appear, and find nothing else.
TEST(I18nPack, KeyOrderOrNotEveryKeyFindsItsLastText) {
    using fenk::i18n::detail::Pack;
    struct Case {
        const char* json;
        QStringList keys;
        QStringList texts;  // of keys, in that order
    };
    // Upper case sorts before lower case, so in "a", "b", "c", "B" the order breaks at the very
    // last key. The repeats cover neighbours, which break strict order without any step back, and
    // keys further apart: in the eighth case "a" is written three times, holds "5" and stays in
    // front.
    const Case cases[] = {
        {R"({})", {}, {}},
        {R"({"a":"1"})", {"a"}, {"1"}},
        {R"({"a":"1","ab":"2","b":"3","中":"4"})", {"a", "ab", "b", "中"}, {"1", "2", "3", "4"}},
        {R"({"b":"1","a":"2","c":"3"})", {"b", "a", "c"}, {"1", "2", "3"}},
        {R"({"a":"1","b":"2","c":"3","B":"4"})", {"a", "b", "c", "B"}, {"1", "2", "3", "4"}},
        {R"({"a":"1","b":"2","b":"3"})", {"a", "b"}, {"1", "3"}},
        {R"({"a":"1","a":"2","b":"3"})", {"a", "b"}, {"2", "3"}},
        {R"({"a":"1","b":"2","a":"3","c":"4","a":"5"})", {"a", "b", "c"}, {"5", "2", "4"}},
        {R"({"c":"1","b":"2","c":"3"})", {"c", "b"}, {"3", "2"}},
    };
    for (const Case& c : cases) {
        const auto pack = Pack::fromJson(c.json);
        ASSERT_TRUE(pack) << c.json;
        EXPECT_EQ(pack->keys(), c.keys) << c.json;
        for (qsizetype i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(pack->find(c.keys[i]), c.texts[i]) << c.json << " " << c.keys[i].toStdString();
        // These fall before, between and after the stored keys, where a search in a sorted index
        // could stop at a wrong neighbour.
        for (const char* absent : {"", "0", "aa", "bb", "d", "A"})
            EXPECT_FALSE(pack->find(absent)) << c.json << " " << absent;
    }
    // An overlay ends after the pack's last key: sorted again, the overlay's texts win.
    const Pack both = Pack::fromJson(R"({"a":"1","c":"2"})")->overlaid(*Pack::fromJson(R"({"b":"3","c":"4"})"));
    // Lookup order must not leak into keys(): "b" sorts before "c" but was added later, so it
    // comes last.
    EXPECT_EQ(both.keys(), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(both.find("b"), "3");
    EXPECT_EQ(both.find("c"), "4");
}

// The build merges a language's fragments into a pack in key order, each key
// once with the last fragment's text, every text as written.
TEST(I18nPack, TheMergeWritesKeysInOrderOnceWithTheLastText) {
    using fenk::i18n::detail::Pack;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda returns, so the merge finds it complete. The full path is
    // returned because the merge runs as a process of its own.
    const auto write = [&dir](const QString& name, const QByteArray& json) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
        return f.fileName();
    };
    // The texts are chosen to be awkward for a CMake script: semicolons separate its lists, and
    // quotes, backslashes, line breaks and brackets need care too. The value of "z" is replaced by
    // the last fragment's.
    const QString first = write("a.json", R"({"z":"last?","m":"a;b;c","q":"say \"hi\"\\ \n\tok",
        "srv:{n} 条":"{n} 条","e":"\u4e2d\ud83d\ude00","n":{"x":[1,2]}})");
    // A fragment without keys must be accepted and add nothing to the result.
    const QString empty = write("b.json", "{ }");
    const QString second = write("c.json", R"({"b":"B","z":"last","a":""})");
    QProcess merge;
    // The inputs are joined with a bar because a semicolon would already be a list separator to
    // CMake. The -D settings have to stand before -P to reach the script. The output's folder does
    // not exist yet, so the script has to create it.
    merge.start(test_paths::cmakeCommand(),
                {"-DINPUTS=" + QStringList{first, empty, second}.join('|'),
                 "-DOUTPUT=" + dir.filePath("out/pack.json"),
                 "-P", test_paths::sourceDir() + "/src/services/i18n_merge.cmake"});
    ASSERT_TRUE(merge.waitForFinished(60000));
    ASSERT_EQ(merge.exitCode(), 0) << merge.readAllStandardError().toStdString();
    QFile out(dir.filePath("out/pack.json"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const auto pack = Pack::fromJson(out.readAll());
    ASSERT_TRUE(pack);
    // The keys of both fragments are interleaved by order, not placed one fragment after the
    // other, and "z" appears once.
    EXPECT_EQ(pack->keys(), (QStringList{"a", "b", "e", "m", "n", "q", "srv:{n} 条", "z"}));
    EXPECT_EQ(pack->find("z"), "last");
    EXPECT_EQ(pack->find("a"), "");
    EXPECT_EQ(pack->find("m"), "a;b;c");
    EXPECT_EQ(pack->find("q"), "say \"hi\"\\ \n\tok");
    EXPECT_EQ(pack->find("e"), QString::fromUtf8("中😀"));
    EXPECT_EQ(pack->find("n"), R"({"x":[1,2]})");
    EXPECT_EQ(pack->find("srv:{n} 条"), "{n} 条");

    // A fragment that is not an object stops the build.
    const QString bad = write("d.json", R"(["a"])");
    merge.start(test_paths::cmakeCommand(), {"-DINPUTS=" + bad, "-DOUTPUT=" + dir.filePath("bad.json"),
                                             "-P", test_paths::sourceDir() + "/src/services/i18n_merge.cmake"});
    ASSERT_TRUE(merge.waitForFinished(60000));
    // The failure has to show in the exit code, since that is what stops a build, and no output
    // may be left that could pass for a finished pack.
    EXPECT_NE(merge.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.json")));
}

// The built-in pack comes from that merge: its keys are in order, each once.
TEST(I18nPack, TheBuiltInPackIsInKeyOrder) {
    using fenk::i18n::detail::Pack;
    QFile f(":/i18n/zh-CN.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto pack = Pack::fromJson(f.readAll());
    ASSERT_TRUE(pack);
    // Without a minimum size, an almost empty pack would pass the order check below with nothing
    // compared.
    ASSERT_GT(pack->size(), 1000);
    const QStringList keys = pack->keys();
    // Order is by UTF-8 bytes. QString compares UTF-16 units, which differs for characters beyond
    // U+FFFF: an emoji would sort before a full-width sign there, but after it in UTF-8.
    for (qsizetype i = 1; i < keys.size(); ++i)
        ASSERT_LT(keys[i - 1].toUtf8(), keys[i].toUtf8()) << keys[i].toStdString();
}
