/*
 * Checks the preference stores in memory and on disk. Typed reads must fall back when a key is
 * missing or holds another kind of value, a file written through one object must load in the next,
 * and the change signal must follow actual changes. The file test goes from write to reopen to
 * damage on a single path, so its steps depend on their order.
 */
#include "services/preferences.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace fenk {
namespace {

TEST(Preferences, TypedReadsNeverYieldNothing) {
    MemoryPreferences p;
    ASSERT_TRUE(p.apply(
        {{"text", "hello"}, {"int", 42}, {"bool", true}, {"list", Json::array({"a", 1, "b"})}}));
    struct Case {
        const char* key;
        QString text;
        qint64 integer;
        bool boolDefTrue;
    };
    const std::vector<Case> cases = {
        {"missing", "", 0, true},  // missing: "", 0, the caller's default
        {"text", "hello", 0, true},
        {"int", "", 42, true},  // another kind reads as missing
        {"bool", "", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(p.getString(c.key), c.text);
        EXPECT_EQ(p.getInt(c.key), c.integer);
        EXPECT_EQ(p.getBool(c.key, true), c.boolDefTrue);
    }
    EXPECT_FALSE(p.getBool("missing"));
    // The number in ["a", 1, "b"] is dropped and the strings keep their order.
    EXPECT_EQ(p.getStringList("list"), (QStringList{"a", "b"}));
}

TEST(Preferences, FileStoreSurvivesReopenAndKeepsDamagedFileAside) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    {
        FilePreferences p(path);
        ASSERT_TRUE(p.setString("lang", "en"));
        // A nullopt value removes its key, so "lang" is gone and only "a" and "b" remain after
        // reopening.
        ASSERT_TRUE(p.apply({{"a", 1}, {"b", true}, {"lang", std::nullopt}}));
    }
    FilePreferences reopened(path);
    EXPECT_EQ(reopened.keys(), (QStringList{"a", "b"}));
    EXPECT_EQ(reopened.getInt("a"), 1);
    EXPECT_TRUE(QFile::permissions(path) & QFile::ReadOwner);
    EXPECT_FALSE(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{\"a\": 1, ");  // cut short by a crash of some other writer
    f.close();
    FilePreferences damaged(path);
    // Unparsable content loads as an empty store, and a file with the ".damaged" suffix must then
    // exist beside it.
    EXPECT_TRUE(damaged.keys().isEmpty());
    EXPECT_TRUE(QFile::exists(path + ".damaged"));
}

TEST(Preferences, ChangedIsSignalledOnlyForRealChanges) {
    MemoryPreferences p;
    QStringList heard;
    QObject::connect(&p, &Preferences::changed, [&](const QString& k) { heard << k; });
    p.setString("k", "v");
    p.setString("k", "v");
    p.remove("absent");
    p.remove("k");
    // One signal for the first set and one for removing "k"; repeating the value and removing an
    // absent key are silent.
    EXPECT_EQ(heard, (QStringList{"k", "k"}));
}

}  // namespace
}  // namespace fenk
