// The packs as shipped: every key the code looks up exists in the built-in
// pack, and the English pack has the same keys.
#include "services/i18n.h"

#include "support/test_paths.h"
#include "util/json.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <set>

namespace fenk {
namespace {

// A file that can't be opened gives a null value, and broken text gives a discarded one because
// the last argument turns parse exceptions off. Neither is an object, so callers test is_object()
// to catch both.
Json readJson(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Json();
    const QByteArray bytes = f.readAll();
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// Takes top-level keys only. A value that is not an object gives an empty set, so a failed read
// shows up as a pack without keys. The set is sorted, which lets two packs be compared whatever
// order their files use.
std::set<std::string> keysOf(const Json& j) {
    std::set<std::string> out;
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it) out.insert(it.key());
    return out;
}

// The ":/" path is a Qt resource linked into the program, so this reads what was built in and not
// the fragments in the source tree.
Json builtinPack() {
    return readJson(":/i18n/zh-CN.json");
}

// Searches the source as plain text, so a call inside a comment counts too. The lookbehind in the
// pattern rejects a t( that follows a word character, a dot or ">", so format("x") and obj.t("x")
// are passed over while t("x") and i18n::t("x") are taken.
TEST(Packs, EveryLiteralKeyInTheCodeIsInTheBuiltInPack) {
    const auto builtin = keysOf(builtinPack());
    // With an empty pack every key found would be listed as missing; stopping here gives one clear
    // failure instead.
    ASSERT_FALSE(builtin.empty());
    // t("key" ...) or t(QStringLiteral("key") ...), with the literal being the whole key
    // (a literal followed by "+" is a prefix of a computed key and is not checked).
    static const QRegularExpression call(QStringLiteral(
        R"re((?<![\w.>])(?:i18n::)?t\(\s*(?:QStringLiteral\(\s*"([^"\\]+)"\s*\)|"([^"\\]+)")\s*[,)])re"));
    QStringList missing;
    int seen = 0;
    for (QDirIterator it(test_paths::sourceDir() + QStringLiteral("/src"), {"*.cpp", "*.h"}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = call.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            // Group 1 is the QStringLiteral form and group 2 the plain literal; a match fills just
            // one of them.
            const QString key = match.hasCaptured(1) ? match.captured(1) : match.captured(2);
            ++seen;
            if (!builtin.contains(sstr(key)))
                missing << QDir(test_paths::sourceDir()).relativeFilePath(path) + ": " + key;
        }
    }
    // A wrong source directory, or a pattern that no longer matches, would leave the missing list
    // empty and let the next check pass without having looked at anything.
    EXPECT_GT(seen, 0);
    EXPECT_TRUE(missing.isEmpty()) << "keys missing from assets/i18n/zh-CN:\n"
                                   << missing.join('\n').toStdString();
}

TEST(Packs, FragmentsAreFlatTextObjectsAndEnglishMatchesChinese) {
    const QDir root(test_paths::sourceDir() + QStringLiteral("/assets/i18n"));
    std::set<std::string> zh, en;
    // Each directory name is paired with a pointer to its set, so one loop body fills both zh and
    // en.
    for (const auto& [lang, keys] : {std::pair{"zh-CN", &zh}, std::pair{"en", &en}}) {
        const QDir dir(root.filePath(lang));
        for (const auto& name : dir.entryList({"*.json"}, QDir::Files)) {
            const Json j = readJson(dir.filePath(name));
            // Also catches unreadable and broken files, since readJson returns a non-object for
            // those.
            ASSERT_TRUE(j.is_object())
                << lang << "/" << name.toStdString() << " is not a JSON object";
            for (auto it = j.begin(); it != j.end(); ++it) {
                // EXPECT lets the loop go on, so one run names every entry that is not text. The
                // key is still collected and takes part in the comparison below.
                EXPECT_TRUE(it->is_string())
                    << lang << "/" << name.toStdString() << ": " << it.key();
                keys->insert(it.key());
            }
        }
    }
    std::vector<std::string> onlyZh, onlyEn;
    // set_difference needs sorted input, which std::set gives. With zh {a, b} and en {b, c},
    // onlyZh becomes {a} and onlyEn {c}.
    std::set_difference(zh.begin(), zh.end(), en.begin(), en.end(), std::back_inserter(onlyZh));
    std::set_difference(en.begin(), en.end(), zh.begin(), zh.end(), std::back_inserter(onlyEn));
    // gtest evaluates the streamed message only when the check fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(onlyZh.empty()) << "no English text for " << onlyZh.size() << " keys, e.g. "
                                << onlyZh.front();
    EXPECT_TRUE(onlyEn.empty()) << "no Chinese text for " << onlyEn.size() << " keys, e.g. "
                                << onlyEn.front();
}

// "1 items": an English text counting {n} things needs the form a count of one takes.
TEST(Packs, EnglishCountsOfThingsHaveASingular) {
    const QDir dir(test_paths::sourceDir() + QStringLiteral("/assets/i18n/en"));
    // {n}, maybe one adjective, then a plural noun ("{n} new messages", "({n} people)").
    static const QRegularExpression counted(QStringLiteral(R"(\{n\}(?: \w+)? (?:\w\w+s|people)\b)"));
    // Keys from all the fragments are gathered before any check, because the "#one" form of a key
    // may sit in a later file than the key itself.
    std::set<std::string> keys;
    std::vector<std::pair<std::string, QString>> counts;
    for (const auto& name : dir.entryList({"*.json"}, QDir::Files)) {
        const Json j = readJson(dir.filePath(name));
        for (auto it = j.begin(); it != j.end(); ++it) {
            keys.insert(it.key());
            // The pattern wants a noun of at least three letters, so "{n} days" counts but "{n}
            // is" does not.
            if (it->is_string() && counted.match(qstr(it->get_ref<const std::string&>())).hasMatch())
                counts.emplace_back(it.key(), qstr(it->get_ref<const std::string&>()));
        }
    }
    // Guards the loop below: if the pattern stopped matching, there would be nothing to check and
    // the test would still pass.
    EXPECT_GT(counts.size(), 20u);
    for (const auto& [key, text] : counts) {
        // A singular text can match the pattern too; without this skip "x#one" would need an
        // "x#one#one".
        if (key.ends_with("#one")) continue;
        EXPECT_TRUE(keys.contains(key + "#one")) << key << ": " << text.toStdString();
    }
}

// The English texts spell a word one way throughout ("Minimize" on one
// screen, "Minimise" on another read as two apps).
TEST(Packs, EnglishSpellsEachWordOneWay) {
    const QDir dir(test_paths::sourceDir() + QStringLiteral("/assets/i18n/en"));
    // Neither stem of a pair may contain the other, or one spelling would count on both sides.
    const struct {
        const char *american, *british;
    } spellings[] = {
        {"minimiz", "minimis"}, {"maximiz", "maximis"}, {"favorit", "favourit"}, {"color", "colour"},
        {"canceled", "cancelled"}, {"organiz", "organis"}, {"recogniz", "recognis"}, {"behavior", "behaviour"},
    };
    for (const auto& word : spellings) {
        // The leading \w* admits prefixes and the open end admits suffixes, so "minimiz" finds
        // "Minimized" as well as "unminimize".
        const auto within = [](const char* stem) {
            return QRegularExpression(QStringLiteral("\\b\\w*") + stem, QRegularExpression::CaseInsensitiveOption);
        };
        const QRegularExpression american = within(word.american), british = within(word.british);
        QStringList a, b;
        for (const auto& name : dir.entryList({"*.json"}, QDir::Files)) {
            const Json j = readJson(dir.filePath(name));
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (!it->is_string()) continue;
                const QString text = qstr(it->get_ref<const std::string&>());
                if (american.match(text).hasMatch()) a << QString::fromStdString(it.key());
                if (british.match(text).hasMatch()) b << QString::fromStdString(it.key());
            }
        }
        // Each pair is judged alone: "minimize" beside "colour" passes, and only both spellings of
        // the same word fail. The lists hold keys, so the message says where to look.
        EXPECT_TRUE(a.isEmpty() || b.isEmpty())
            << word.american << " in " << a.join(", ").toStdString() << "; " << word.british << " in "
            << b.join(", ").toStdString();
    }
}

TEST(Packs, TheBuildShipsTheMergedPacks) {
    const Json builtin = builtinPack();
    // The "" default turns a missing key into a failed comparison instead of an exception.
    EXPECT_EQ(builtin.value("_name", ""), "简体中文");
    EXPECT_EQ(builtin.value("api.bizApi.waitHourMin", ""), "{h} 小时 {m} 分钟");
    const Json en = readJson(QCoreApplication::applicationDirPath() + "/data/assets/i18n/en.json");
    // value() throws on anything but an object, so this check has to come before the next one.
    ASSERT_TRUE(en.is_object()) << "data/assets/i18n/en.json missing next to the program";
    EXPECT_EQ(en.value("_name", ""), "English");
    EXPECT_EQ(keysOf(en), keysOf(builtin));
}

}  // namespace
}  // namespace fenk
