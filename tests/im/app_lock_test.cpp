// The app lock model: its derivation against OpenSSL's PBKDF2, which stored
// records count as a password, the fail/wait sequence and the relock rule on
// the fake clock, and a UI thread that keeps running while a check derives.
#include "engine/fake_clock.h"
#include "im/applock/app_lock.h"
#include "im/applock/lock_derive.h"
#include "services/preferences.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <QTimer>

using namespace fenk;
using fenk::test::await;

namespace {

// Tests the app lock from the bottom up: the key derivation against OpenSSL as an independent
// reference, the hex reader, then AppLock itself. AppLock works on in-memory preferences, an
// observable for whether a user is signed in, and a fake clock, so waits pass without real time.
// Throughout, tryPassword answers 0 when the password is accepted or none is set, -1 when it is
// wrong, and a positive number of seconds while a wait runs.
QString opensslPbkdf2(const QByteArray& password, const QByteArray& salt, int rounds) {
    unsigned char out[32];
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                reinterpret_cast<const unsigned char*>(salt.constData()),
                                int(salt.size()), rounds, EVP_sha256(), 32, out),
              1);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), 32).toHex());
}

TEST(AppLockDerive, AgreesWithOpenSslForATableOfInputs) {
    struct Case {
        QString password;
        QByteArray salt;
        int rounds;
    };
    // One round yields just the first HMAC result, and the second round is the first to XOR
    // another into it, so both are tried. The password with umlauts and an emoji checks that the
    // text is turned into UTF-8 before hashing.
    const std::vector<Case> cases = {
        {"", QByteArray::fromHex("00"), 1},
        {"password", "salt", 1},
        {"password", "salt", 2},
        {" spaced out ", QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"), app_lock::kRounds},
        {QString::fromUtf8("pässwörd 🙂"), QByteArray::fromHex("ffeeddccbbaa99887766554433221100"),
         app_lock::kRounds},
        // Longer than one HMAC block: the key is hashed first.
        {QString(100, QChar('k')), QByteArray(), 1000},
    };
    for (const auto& c : cases) {
        const QString own = app_lock::pbkdf2Sha256(c.password, c.salt, c.rounds);
        EXPECT_EQ(own, opensslPbkdf2(c.password.toUtf8(), c.salt, c.rounds))
            << c.password.toStdString() << " rounds " << c.rounds;
        // The 32 derived bytes print as 64 hex digits, in the lower case that toHex writes.
        EXPECT_EQ(own.size(), 64);
        EXPECT_EQ(own, own.toLower());
    }
}

TEST(AppLockDerive, UnhexReadsPairsAndRefusesOthers) {
    EXPECT_EQ(app_lock::unhex("0aFF10"), QByteArray::fromHex("0aff10"));
    // 33 digits: the 16 full pairs are read and the odd last digit is dropped. A single digit
    // therefore gives an empty result.
    EXPECT_EQ(app_lock::unhex(QString(32, '1') + "f"), QByteArray::fromHex(QString(32, '1').toLatin1()));
    EXPECT_EQ(app_lock::unhex("a"), QByteArray());
    EXPECT_THROW(app_lock::unhex("0g"), std::invalid_argument);
}

class AppLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A cheap, counted derivation: the sequence is what is tested here.
        lock.derive = [this](QString password, QString salt) -> QCoro::Task<QString> {
            ++derived;
            co_return app_lock::pbkdf2Sha256(password, app_lock::unhex(salt), 1);
        };
    }
    // Parses the stored text anew on each call, so tests see what was really written and not what
    // the lock holds in memory.
    Json record() const {
        return Json::parse(prefs.getString(AppLock::kKey).toStdString());
    }
    int tryPw(const QString& pw) { return await(lock.tryPassword(pw)); }

    ScopedFakeClock clock;
    MemoryPreferences prefs;
    Observable<bool> signedIn{true};
    // Built from prefs and signedIn, so it must be declared after them. Members are created in
    // order of declaration and destroyed in reverse.
    AppLock lock{prefs, signedIn};
    int derived = 0;
};

TEST_F(AppLockTest, OnlyAnObjectWithTextSaltAndHashIsAPassword) {
    struct Case {
        const char* name;
        // A Json string stands for stored text, a Json object for a preference that is not text,
        // and nullopt for no entry at all.
        std::optional<Json> stored;
        bool isSet;
    };
    const std::vector<Case> cases = {
        {"none", std::nullopt, false},
        {"not JSON", Json("{salt"), false},
        {"array", Json("[1,2]"), false},
        {"hash a number", Json(R"({"salt":"00","hash":5})"), false},
        {"no salt", Json(R"({"hash":"ab"})"), false},
        {"not text at all", Json::object({{"salt", "00"}, {"hash", "ab"}}), false},
        {"record", Json(R"({"salt":"00","hash":"ab"})"), true},
        {"record with null counters", Json(R"({"salt":"00","hash":"ab","failed":null})"), true},
    };
    for (const auto& c : cases) {
        if (c.stored)
            prefs.setRaw(AppLock::kKey, *c.stored);
        else
            prefs.remove(AppLock::kKey);
        EXPECT_EQ(lock.isSet(), c.isSet) << c.name;
        // Locking without a valid record has no effect, so a damaged entry cannot shut the user
        // out.
        lock.lockNow();
        EXPECT_EQ(lock.locked(), c.isSet) << c.name;
        if (!c.isSet) {
            EXPECT_EQ(tryPw("x"), 0) << c.name;
        }
    }
}

TEST_F(AppLockTest, SetPasswordWritesAFreshSaltedRecordInKeyOrder) {
    await(lock.setPassword("1234"));
    const Json first = record();
    EXPECT_EQ(first.dump().substr(0, 9), R"({"salt":")");
    std::vector<std::string> keys;
    for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"salt", "hash", "failed", "until"}));
    // 32 hex digits are 16 bytes of salt. Since each call draws a new salt, the same password
    // gives a different hash the second time.
    EXPECT_EQ(first["salt"].get<std::string>().size(), 32u);
    await(lock.setPassword("1234"));
    EXPECT_NE(record()["salt"], first["salt"]);
    EXPECT_NE(record()["hash"], first["hash"]);
}

TEST_F(AppLockTest, FiveWrongPasswordsImposeAThirtySecondWait) {
    await(lock.setPassword("right"));
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(tryPw("wrong"), -1);
        EXPECT_EQ(record()["failed"], n);
    }
    const qint64 start = clock.clock.nowMs();
    // The fifth failure starts the wait: the counter goes back to 0 and "until" is set 30,000 ms
    // ahead.
    EXPECT_EQ(tryPw("wrong"), 30);
    EXPECT_EQ(record()["failed"], 0);
    EXPECT_EQ(record()["until"], start + 30'000);

    const int before = derived;
    clock.clock.advance(10);
    // The rest is rounded up to whole seconds: 29,990 ms left gives 30, and 1 ms left gives 1. So
    // the answer never drops to 0, which would mean success.
    EXPECT_EQ(tryPw("wrong"), 30);
    clock.clock.setNow(start + 29'999);
    EXPECT_EQ(tryPw("right"), 1);  // right, but the wait runs: no derivation
    EXPECT_EQ(derived, before);

    // At exactly "until" the wait is over, and counting starts again from 1.
    clock.clock.setNow(start + 30'000);
    EXPECT_EQ(tryPw("wrong"), -1);
    EXPECT_EQ(record()["failed"], 1);
    lock.lockNow();
    EXPECT_EQ(tryPw("right"), 0);
    EXPECT_EQ(record()["failed"], 0);
    EXPECT_EQ(record()["until"], 0);
    EXPECT_FALSE(lock.locked());
}

TEST_F(AppLockTest, NewPasswordDuringAWaitClearsIt) {
    await(lock.setPassword("right"));
    for (int i = 0; i < 5; ++i) tryPw("wrong");
    // The new record starts with "until" at 0, so the old wait does not hold back the new
    // password.
    await(lock.setPassword("other"));
    EXPECT_EQ(record()["until"], 0);
    EXPECT_EQ(tryPw("other"), 0);
}

TEST_F(AppLockTest, ASaltThatIsNotHexFailsTheCheckAndWritesNothing) {
    prefs.setString(AppLock::kKey, R"({"salt":"zz","hash":"ab","failed":2,"until":0})");
    lock.derive = app_lock::derive;
    EXPECT_THROW(tryPw("x"), std::invalid_argument);
    // The exception comes before the counter is touched, so a check that could not be made does
    // not count as a wrong password.
    EXPECT_EQ(record()["failed"], 2);
}

TEST_F(AppLockTest, RelocksOnlyAfterAMinuteAwayWithAPasswordAndAUser) {
    await(lock.setPassword("right"));
    lock.noteAway();
    clock.clock.advance(59'999);
    lock.noteBack();
    EXPECT_FALSE(lock.locked());

    lock.noteAway();
    clock.clock.advance(30'000);
    lock.noteAway();  // a second pause keeps the first moment
    // 30,000 and 30,000 ms make 60,000 since the first noteAway, which is just enough to lock. Had
    // the second call restarted the count, only half a minute would have passed.
    clock.clock.advance(30'000);
    lock.noteBack();
    EXPECT_TRUE(lock.locked());

    // Signing out lifts the lock, and signing in again below does not bring it back.
    signedIn.set(false);
    EXPECT_FALSE(lock.locked());
    lock.noteAway();
    clock.clock.advance(120'000);
    lock.noteBack();
    EXPECT_FALSE(lock.locked());  // nobody signed in
    signedIn.set(true);
    EXPECT_FALSE(lock.locked());  // signing in does not lock
    lock.noteBack();              // a resume without a pause changes nothing
    EXPECT_FALSE(lock.locked());

    await(lock.remove());
    lock.noteAway();
    clock.clock.advance(120'000);
    lock.noteBack();
    EXPECT_FALSE(lock.locked());
}

TEST_F(AppLockTest, StartCoversOnlyWithARecordAndAUser) {
    await(lock.setPassword("right"));
    // A new AppLock decides in its constructor whether to start locked, as after a restart of the
    // app. The lock that set the password stays open.
    EXPECT_TRUE(AppLock(prefs, signedIn).locked());
    Observable<bool> out{false};
    EXPECT_FALSE(AppLock(prefs, out).locked());
}

TEST_F(AppLockTest, TheUiThreadKeepsRunningWhileACheckDerives) {
    lock.derive = app_lock::derive;
    await(lock.setPassword("right"));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A timer of 0 ms fires on each turn of the event loop, so ticks counts the turns. A
    // derivation on this thread would block the loop and leave the count near zero.
    ticker.start(0);
    bool done = false;
    int ticksWhenDone = 0;
    // Named: the coroutine reads its captures from the lambda object.
    auto check = [&]() -> QCoro::Task<> {
        QCoro::Task<int> trying = lock.tryPassword("wrong");
        EXPECT_EQ(co_await std::move(trying), -1);
        // Taken at the moment the check ends, so turns made later by waitUntil do not count.
        ticksWhenDone = ticks;
        done = true;
    };
    QCoro::Task<> checking = check();
    ASSERT_TRUE(fenk::test::waitUntil([&] { return done; }, 60'000));
    // The 60,000 rounds ran elsewhere: the event loop turned many times meanwhile.
    EXPECT_GT(ticksWhenDone, 10);
}

}  // namespace
