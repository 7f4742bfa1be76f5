/*
 * Runs the session store over a preferences store and a secret store, checking what lands in each.
 * Ids, names and the saved account list belong in preferences, while tokens belong in the secret
 * store. Signing in makes an account active and puts it first in the saved list; the other calls
 * then switch, rename, blank or remove accounts. Writes are awaited, so each step is complete
 * before the next one reads, and reopening over the same stored data must bring back the same
 * sessions.
 */
#include "services/session_store.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace fenk {
namespace {

using test::await;

// The tokens carry the id, so a token paired with the wrong account shows up: signedIn("u3",
// "fresh") has "fresh-u3" and "chat-u3". Face and nickname stay empty, as after a sign-in that
// brings no profile.
Session signedIn(const QString& id, const QString& token = "tok") {
    return Session{id, token + "-" + id, "chat-" + id, id + "@mail.test", "", ""};
}

// Holds preferences that outlive any one store, so open() can be called again to act as a restart.
// The secrets pointer does not own its target; it refers to the store opened last and is valid
// only while that one lives.
struct World {
    MemoryPreferences prefs;
    MemorySecretStore* secrets = nullptr;
    std::unique_ptr<SessionStore> open(
        std::unique_ptr<MemorySecretStore> s = std::make_unique<MemorySecretStore>()) {
        // Taken before the move, because s is empty afterwards.
        secrets = s.get();
        return await(SessionStore::open(&prefs, std::move(s)));
    }
    QStringList ids(SessionStore& store) const {
        QStringList out;
        for (const auto& s : store.savedAccounts()) out << s.userID;
        return out;
    }
};

// The list holds five accounts, newest first: after u1 to u6 it reads u6, u5, u4, u3, u2 and u1 is
// gone.
TEST(SessionStore, SixthAccountDropsTheOldestAndSigningInAgainMovesFirst) {
    World w;
    auto store = w.open();
    for (const char* id : {"u1", "u2", "u3", "u4", "u5", "u6"}) await(store->set(signedIn(id)));
    EXPECT_EQ(w.ids(*store), (QStringList{"u6", "u5", "u4", "u3", "u2"}));

    await(store->remember("u3", {.faceURL = "https://cdn.test/u3.png", .nickname = "Third"}));
    // This session has an empty nickname and face, which must not wipe the remembered ones; only
    // the tokens are replaced.
    await(store->set(signedIn("u3", "fresh")));
    EXPECT_EQ(w.ids(*store), (QStringList{"u3", "u6", "u5", "u4", "u2"}));
    const Session u3 = *store->find("u3");
    EXPECT_EQ(u3.imToken, "fresh-u3");
    EXPECT_EQ(u3.nickname, "Third");
    EXPECT_EQ(u3.faceURL, "https://cdn.test/u3.png");
    EXPECT_EQ(store->load()->userID, "u3");
    EXPECT_EQ(store->load()->imToken, "fresh-u3");

    // Reopening reads the same list, tokens included, from the two stores.
    auto secrets = std::make_unique<MemorySecretStore>(*w.secrets);
    // The secrets were copied because the first store still owns the originals. The preferences
    // are the same object for both stores.
    auto reopened = w.open(std::move(secrets));
    EXPECT_EQ(w.ids(*reopened), (QStringList{"u3", "u6", "u5", "u4", "u2"}));
    EXPECT_EQ(reopened->find("u5")->imToken, "tok-u5");
    EXPECT_EQ(reopened->find("u3")->nickname, "Third");
}

TEST(SessionStore, TokensNeverReachThePreferencesFile) {
    QTemporaryDir dir;
    FilePreferences prefs(dir.filePath("preferences.json"));
    auto secrets = std::make_unique<MemorySecretStore>();
    // Ownership moves to the store below, so this pointer is good only as long as that store
    // lives.
    MemorySecretStore* kept = secrets.get();
    auto store = await(SessionStore::open(&prefs, std::move(secrets)));
    await(store->set(signedIn("alice", "secretA")));
    await(store->set(signedIn("bob", "secretB")));
    EXPECT_TRUE(await(store->use("alice")));
    await(store->remember("bob", {.nickname = "Bob"}));

    QFile f(prefs.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray onDisk = f.readAll();
    EXPECT_TRUE(onDisk.contains("alice"));  // the ids and names are there
    // Both test tokens start with "secret", so one search covers alice and bob. The next two look
    // for the chat tokens and for the field name itself.
    EXPECT_FALSE(onDisk.contains("secret")) << onDisk.toStdString();
    EXPECT_FALSE(onDisk.contains("chat-")) << onDisk.toStdString();
    EXPECT_FALSE(onDisk.contains("imToken")) << onDisk.toStdString();
    // Shows that the token was stored in its proper place, and is not absent from the file merely
    // because it was lost.
    EXPECT_NE(kept->entries["sessions"].indexOf("secretA-alice"), -1);
}

TEST(SessionStore, FileSecretStoreIsOwnerOnlyAndHoldsTheTokens) {
    QTemporaryDir dir;
    const QString path = dir.filePath("secrets.json");
    MemoryPreferences prefs;
    auto store = await(SessionStore::open(&prefs, std::make_unique<FileSecretStore>(path)));
    await(store->set(signedIn("carol", "secretC")));
    const auto perms = QFile::permissions(path);
    EXPECT_TRUE(perms & QFile::ReadOwner);
    EXPECT_FALSE(perms &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));

    // The first store is still open here, so the token must have been on disk by the time set()
    // completed.
    auto reopened = await(SessionStore::open(&prefs, std::make_unique<FileSecretStore>(path)));
    EXPECT_EQ(reopened->load()->imToken, "secretC-carol");
    await(reopened->clear());
    EXPECT_FALSE(reopened->load());
    QFile f(path);
    // Clearing may delete the file or rewrite it. If it is gone, f stays closed and the next check
    // passes; if it exists, it must open so that its content can be searched.
    ASSERT_TRUE(!f.exists() || f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.isOpen() && f.readAll().contains("secretC"));
}

TEST(SessionStore, DamagedSavedListIsReadUpToItsFirstBadEntry) {
    struct Case {
        const char* name;
        std::string accounts;
        QStringList ids;
    };
    // An entry that is not an object or has no userID is skipped, but one with a userID and a
    // wrongly typed field ends the reading. So "c" is lost after the nickname 7, while "b" is kept
    // with its null faceURL.
    const std::vector<Case> cases = {
        {"not JSON", "[{\"userID\":", {}},
        {"not a list", "{\"userID\":\"a\"}", {}},
        {"bad entry stops",
         R"([{"userID":"a"},{"userID":"b","nickname":7},{"userID":"c"}])",
         {"a"}},
        {"non-map entries skipped",
         R"([3,{"userID":"a"},{"nickname":"x"},{"userID":"b","faceURL":null}])",
         {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.prefs.setString("accounts", qstr(c.accounts));
        auto store = w.open();
        EXPECT_EQ(w.ids(*store), c.ids);
        await(store->set(signedIn("z")));  // the next write repairs the stored list
        const Json stored = Json::parse(sstr(w.prefs.getString("accounts")));
        // Counts the accounts that were read plus "z": the last case goes from four stored entries
        // to three, so the skipped ones are not written back.
        EXPECT_EQ(stored.size(), size_t(c.ids.size() + 1));
    }
}

TEST(SessionStore, OlderVersionsClearTokensMoveToTheSecretStore) {
    World w;
    // The old layout must be in place before open(), as the checks that follow expect the move to
    // have happened there.
    w.prefs.apply(
        {{"userID", "old"},
         {"imToken", "legacyIm"},
         {"chatToken", "legacyChat"},
         {"email", "old@mail.test"},
         {"accounts", R"([{"userID":"other","imToken":"otherIm","chatToken":"","account":"o"}])"}});
    auto store = w.open();
    const auto active = store->load();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->account, "old@mail.test");  // "email" is the fallback name
    EXPECT_EQ(active->imToken, "legacyIm");
    EXPECT_EQ(w.ids(*store), (QStringList{"old", "other"}));  // the active account comes first
    EXPECT_EQ(store->find("other")->imToken, "otherIm");
    EXPECT_FALSE(w.prefs.contains("imToken"));
    EXPECT_FALSE(w.prefs.contains("chatToken"));
    // Tokens inside the saved list must go as well as the top-level keys.
    EXPECT_EQ(w.prefs.getString("accounts").indexOf("otherIm"), -1);
}

TEST(SessionStore, UseForgetClearAndKeepOnly) {
    World w;
    auto store = w.open();
    const QString device = store->deviceID();
    // The id is made once and then kept; a second call must not produce a new one.
    EXPECT_EQ(store->deviceID(), device);
    await(store->set(signedIn("a")));
    await(store->set(signedIn("b")));

    await(store->forgetToken("a"));
    EXPECT_FALSE(await(store->use("a")));  // a blanked token cannot be used
    EXPECT_FALSE(await(store->use("nobody")));
    // A refused use() leaves the active session as it was.
    EXPECT_EQ(store->load()->userID, "b");

    await(store->forgetToken("b"));  // the active one: signed out
    EXPECT_FALSE(store->load());
    EXPECT_FALSE(w.prefs.contains("userID"));

    await(store->set(signedIn("c")));
    await(store->clear());
    EXPECT_FALSE(store->load());
    // clear() drops the active account "c" from the list too, while "b" and "a" stay listed
    // although their tokens are blank.
    EXPECT_EQ(w.ids(*store), (QStringList{"b", "a"}));
    EXPECT_EQ(store->deviceID(), device);  // survives sign-out

    await(store->set(signedIn("d")));
    await(store->keepOnly("a"));
    EXPECT_EQ(w.ids(*store), (QStringList{"a"}));
    EXPECT_EQ(store->load()->userID, "d");  // the active keys are untouched
    EXPECT_EQ(store->load()->imToken, "tok-d");
}

TEST(SessionStore, RememberWritesOnlyRealChanges) {
    World w;
    auto store = w.open();
    await(store->set(signedIn("a")));
    int published = 0;
    // Counts publications of the account list. Zero after the next two calls also shows that
    // listening alone delivers nothing and that an unknown id adds no account.
    auto sub = store->accounts().listen(nullptr, [&](const QList<Session>&) { ++published; });
    await(store->remember("a", {.account = "a@mail.test"}));  // equal to the stored value
    await(store->remember("ghost", {.nickname = "x"}));
    EXPECT_EQ(published, 0);
    await(store->remember("a", {.account = "renamed"}));
    EXPECT_EQ(published, 1);
    // "a" is the active account, so the separate active key has to follow the change in the list.
    EXPECT_EQ(w.prefs.getString("account"), "renamed");
}

TEST(SessionStore, FailedSecretWriteLeavesTheActiveSessionAlone) {
    World w;
    auto store = w.open();
    await(store->set(signedIn("a")));
    w.secrets->failWrites = true;
    // The failure must reach the caller, who would otherwise take "b" to be signed in.
    EXPECT_THROW(await(store->set(signedIn("b"))), SecretStoreError);
    EXPECT_EQ(store->load()->userID, "a");  // never b's id paired with a's token
    EXPECT_EQ(store->load()->imToken, "tok-a");
}

// Two kinds of bad input are told apart: without an object and a text userID there is no session
// at all, while a wrong type in another field throws. A null field reads as empty.
TEST(Session, JsonRules) {
    EXPECT_FALSE(Session::fromJson(Json::array()));
    EXPECT_FALSE(Session::fromJson(Json{{"userID", 5}}));
    EXPECT_THROW(Session::fromJson(Json{{"userID", "a"}, {"account", true}}),
                 std::invalid_argument);
    const Session s =
        *Session::fromJson(Json{{"userID", "a"}, {"nickname", nullptr}, {"account", "acc"}});
    // The label falls back to the account when the nickname is empty; the last check shows that a
    // nickname comes first.
    EXPECT_EQ(s.label(), "acc");
    EXPECT_FALSE(s.hasToken());
    // Comparing the exact text fixes the field order and requires empty fields to be written out.
    EXPECT_EQ(
        s.toJson().dump(),
        R"({"userID":"a","imToken":"","chatToken":"","account":"acc","nickname":"","faceURL":""})");
    EXPECT_EQ(s.copyWith({.nickname = "Nick"}).label(), "Nick");
}

}  // namespace
}  // namespace fenk
