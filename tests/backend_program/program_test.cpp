// The fenk-backend program, run as its own process: the app's own clients sign
// in against it, it refuses bad credentials and tokens with clear errors, it
// keeps serving after malformed requests, and its saved state survives a restart.
#include "backend_process.h"

#include "api/auth_api.h"
#include "api/biz_api.h"

#include <QTcpSocket>

using namespace fenk;
using fenk::test::await;
using fenk::test::kDeadline;
using fenk::test::BackendProcess;

namespace {

// Signs in with a new client and waits for the result. A refusal leaves as api::ApiException,
// which the callers catch or expect. The client is a local that stays alive until the wait is
// over.
api::AuthResult signIn(const QString& identifier, const QString& password) {
    api::AuthApi auth(QStringLiteral("device-test"));
    auto task = auth.loginWith({identifier, password, {}, {}});
    return await(std::move(task), kDeadline);
}

// Writes raw bytes and returns the whole reply (head and Content-Length body).
QByteArray exchange(quint16 port, const QByteArray& bytes) {
    // A plain socket is used because an HTTP client would not send the malformed requests these
    // tests need.
    QTcpSocket sock;
    sock.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(sock.waitForConnected(kDeadline));
    sock.write(bytes);
    QByteArray got;
    // Tells whether the whole reply has arrived. If the head ends at byte 40 and announces 12
    // bytes of body, 40 + 4 + 12 = 56 bytes are needed. Without a Content-Length the reply counts
    // as complete once the head is in.
    const auto complete = [&] {
        const qsizetype end = got.indexOf("\r\n\r\n");
        if (end < 0) return false;
        static const QRegularExpression length(QStringLiteral("(?i)content-length: *(\\d+)"));
        const auto m = length.match(QString::fromLatin1(got.left(end)));
        return got.size() >= end + 4 + (m.hasMatch() ? m.captured(1).toLongLong() : 0);
    };
    // Also stops when the server closes the connection, since a reply cut short would otherwise
    // hold the test until the deadline.
    fenk::test::waitUntil(
        [&] {
            got += sock.readAll();
            return complete() || sock.state() == QAbstractSocket::UnconnectedState;
        },
        kDeadline);
    return got + sock.readAll();
}

// The directory is declared before the program because the program starts from its path. Members
// are destroyed in reverse order, so the program's object goes before its directory is removed.
class ProgramTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    BackendProcess backend{dir.path()};
};

TEST_F(ProgramTest, SeededUsersSignInAndWrongPasswordsAreRefused) {
    struct Case {
        QString identifier, password;
        QString userID;  // empty: refused
    };
    // The row with spaces and capitals shows that an email is matched after trimming and without
    // regard to case. The refused rows cover another user's password, an empty one and an unknown
    // name.
    const std::vector<Case> cases = {
        {"alice", "alice-demo-1", "u1001"},
        {"bob@zolva.local", "bob-demo-2", "u1002"},
        {"  BOB@zolva.local ", "bob-demo-2", "u1002"},
        {"alice", "bob-demo-2", ""},
        {"alice", "", ""},
        {"nobody", "alice-demo-1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.identifier + " / " + c.password).toStdString());
        if (c.userID.isEmpty()) {
            try {
                signIn(c.identifier, c.password);
                ADD_FAILURE() << "signed in";
            } catch (const api::ApiException& e) {
                // An unknown name and a wrong password give the same code and text, so the answer
                // does not reveal which accounts exist.
                EXPECT_EQ(e.code, 20002);
                EXPECT_EQ(e.errMsg, QStringLiteral("账号或密码错误"));
            }
            continue;
        }
        const auto r = signIn(c.identifier, c.password);
        EXPECT_EQ(r.userID, c.userID);
        // The two tokens must differ because they are not interchangeable: the next test sends the
        // chat token to the REST API and is refused.
        EXPECT_EQ(r.imToken.size(), 48);
        EXPECT_NE(r.imToken, r.chatToken);
    }
    EXPECT_TRUE(backend.running());
}

TEST_F(ProgramTest, BizCallsNeedTheBearerTokenOfASignedInUser) {
    const auto alice = signIn("alice", "alice-demo-1");
    struct Case {
        QString token;
        int status;  // 0: answered
        QString error;
    };
    const std::vector<Case> cases = {
        {"", 401, "missing bearer token"},
        {"not-a-token", 401, "invalid or expired token"},
        {alice.chatToken, 401, "invalid or expired token"},  // the chat token is not the IM one
        {alice.imToken, 0, ""},
    };
    // One loop handles both outcomes. An answer to a token that should be refused fails on the
    // status, as 401 is not 0, and a refusal of the good token fails in the handler for the same
    // reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token.toStdString());
        api::BizApi biz([&] { return c.token; }, [] { return QString(); });
        try {
            const auto me = await(biz.identity(), kDeadline);
            EXPECT_EQ(c.status, 0) << "answered";
            EXPECT_EQ(me.username, QStringLiteral("alice"));
            EXPECT_EQ(me.email, QStringLiteral("alice@zolva.local"));
        } catch (const api::BizException& e) {
            EXPECT_EQ(e.status, c.status);
            EXPECT_EQ(e.message, c.error);
        }
    }
    // Unknown operations tell nothing before the token is checked.
    api::BizApi anonymous([] { return QString(); }, [] { return QString(); });
    // A 404 here would let someone without a token find out which operations exist.
    try {
        await(anonymous._req("GET", "/no/such/thing"), kDeadline);
        ADD_FAILURE() << "answered";
    } catch (const api::BizException& e) {
        EXPECT_EQ(e.status, 401);
    }
}

TEST_F(ProgramTest, KeepsServingAfterMalformedRequests) {
    // The order matters: the check after the loop picks the login body that is not JSON by its
    // index, 2. The lengths given for both login bodies are true, so their content is the fault
    // and not the framing.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not HTTP", "garbage\r\n\r\n"},
        {"bad content length",
         "POST /chat-api/account/login HTTP/1.1\r\nContent-Length: x\r\n\r\n"},
        {"login body not JSON",
         "POST /chat-api/account/login HTTP/1.1\r\nContent-Length: 3\r\n\r\n{{{"},
        {"login body not an object",
         "POST /chat-api/account/login HTTP/1.1\r\nContent-Length: 2\r\n\r\n[]"},
        {"token not bearer", "GET /biz/me/identity HTTP/1.1\r\nAuthorization: Basic eDp5\r\n\r\n"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const QByteArray got = exchange(backend.port(), bytes);
        EXPECT_TRUE(got.startsWith("HTTP/1.1 ")) << got.constData();
        // A 200 is accepted only with an "errCode" in it, because the login routes may report
        // their errors inside an ordinary answer.
        EXPECT_FALSE(got.contains("HTTP/1.1 200") && !got.contains("errCode"));
        EXPECT_TRUE(backend.running());
    }
    EXPECT_TRUE(exchange(backend.port(), cases[2].second).contains("\"errCode\":10001"));
    // A normal sign-in at the end shows that the program still does its work, not merely that its
    // process is alive.
    EXPECT_EQ(signIn("carol", "carol-demo-3").userID, QStringLiteral("u1003"));
}

TEST_F(ProgramTest, PrintedResetCodeChangesThePasswordAndTheStateSurvivesARestart) {
    api::AuthApi auth(QStringLiteral("device-test"));
    auto sent = auth.sendCode({{"email", "bob@zolva.local"}, {"purpose", "reset"}});
    EXPECT_EQ(await(std::move(sent), kDeadline), QStringLiteral("bob@zolva.local"));
    // The code is taken from what the program printed, so the reset is tested without any mail
    // being sent.
    const QString code = backend.printedCode("bob@zolva.local");
    ASSERT_EQ(code.size(), 6) << backend.output().toStdString();
    auto reset = auth.resetPassword("bob@zolva.local", "a new one", code);
    await(std::move(reset), kDeadline);
    // The old password must stop working at once, before any restart.
    EXPECT_THROW(signIn("bob", "bob-demo-2"), api::ApiException);
    const api::AuthResult bob = signIn("bob", "a new one");
    EXPECT_EQ(bob.userID, QStringLiteral("u1002"));

    backend.kill();  // what was answered is stored already
    QByteArray saved;
    // SQLite may keep recent commits in the write-ahead log until they are moved into the main
    // file, so both are searched. Either may be missing and is then skipped.
    for (const char* file : {"/state/store.db", "/state/store.db-wal"}) {
        QFile state(dir.path() + file);
        if (state.open(QIODevice::ReadOnly)) saved += state.readAll();
    }
    // Without this check, an empty read would make the search for secrets below pass without
    // having looked at anything.
    ASSERT_FALSE(saved.isEmpty());
    // Neither the password, the digest the client sends nor a token is kept.
    for (const QString& secret : {QStringLiteral("a new one"), api::md5Hex("a new one"), api::md5Hex("alice-demo-1"),
                                  bob.imToken, bob.chatToken})
        EXPECT_FALSE(saved.contains(secret.toUtf8())) << secret.toStdString();

    // The program comes back on the same directory after being killed. Bob's new password has to
    // hold and his old one stay refused, and alice's account must be unaffected.
    backend.start(dir.path());
    EXPECT_EQ(signIn("bob", "a new one").userID, QStringLiteral("u1002"));
    EXPECT_THROW(signIn("bob", "bob-demo-2"), api::ApiException);
    EXPECT_EQ(signIn("alice", "alice-demo-1").userID, QStringLiteral("u1001"));
}

}  // namespace

namespace {

// A seed or state file the program cannot use ends it at once with the file's
// name and the problem, never with an uncaught exception.
TEST(ProgramFiles, MalformedSeedOrStateEndsWithAClearMessage) {
    QTemporaryDir dir;
    // The brackets balance, so this is valid JSON and depth is the only thing wrong with it.
    const QString deep = QString("[").repeated(200) + QString("]").repeated(200);
    const struct {
        const char* what;
        bool asState;
        QString content;
        const char* says;
    } rows[] = {
        {"not JSON", false, "{users: ", "not JSON"},
        {"users not a list", false, R"({"users": {"a": 1}})", "\"users\" is not a list"},
        {"a user that is not an object", false, R"({"users": ["alice"]})",
         "entry 1 of \"users\" is not an object"},
        {"group members not a list", false,
         R"({"users": [], "groups": [{"groupID": "g", "members": "u1"}]})",
         "\"members\" is not a list"},
        {"nested too deep", false, deep, "nested deeper than"},
        {"a state of another program", true, R"({"format": "other"})",
         "not a fenk-backend state file"},
        {"history message not an object", true,
         R"({"format": "fenk-backend-state-1", "users": [], "history": {"si_a_b": [1]}})",
         "is not an object"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString file = dir.filePath(row.asState ? "state.json" : "seed.json");
        // Clears any state file before each row, so a seed row is judged on its seed alone.
        QFile::remove(dir.filePath("state.json"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(row.content.toUtf8());
        f.close();
        QProcess proc;
        proc.setProgram(QCoreApplication::applicationDirPath() + "/fenk-backend");
        // Port 0 asks for any free port. The seed is passed for state rows too, when seed.json
        // still holds the deeply nested text of the last seed row, yet the message must name the
        // state file.
        QStringList args{"--port", "0", "--seed", dir.filePath("seed.json")};
        if (row.asState) args << "--state" << file;
        proc.setArguments(args);
        proc.start();
        // A program that accepted the file would go on serving and never finish, so this wait
        // fails for it.
        ASSERT_TRUE(proc.waitForFinished(kDeadline));
        const QString err = QString::fromUtf8(proc.readAllStandardError());
        // An uncaught exception would abort the process and show up as a crash exit. A normal exit
        // with code 2 means the program noticed the problem and ended by itself.
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(proc.exitCode(), 2) << err.toStdString();
        // The message has to name the very file at fault as well as the problem, so that someone
        // with both a seed and a state file knows which to mend.
        EXPECT_TRUE(err.contains(file)) << err.toStdString();
        EXPECT_TRUE(err.contains(row.says)) << err.toStdString();
        if (row.asState) QFile::remove(file);
    }
}

}  // namespace
