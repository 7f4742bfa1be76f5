// The relay under many senders at once, against the real program: every
// message acknowledged before a kill (SIGKILL) is in the store after it,
// whichever commit held it; and a program left idle is not woken by timers.
#include "backend_program/im_test_link.h"
#include "backend_program/program_calls.h"

#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <sqlite3.h>

#include <memory>
#include <set>
#include <string>

using namespace fenk;

namespace {

class RelayLoadTest : public test::ProgramRoutesTest {
protected:
    api::AuthResult linkOf(const char* user, const char* password, const char* userID) {
        api::AuthResult who;
        who.userID = QString::fromLatin1(userID);
        who.imToken = QString::fromUtf8(tokenOf(user, password));
        return who;
    }
    // The clientMsgIDs in the program's message table, read from its file.
    std::set<std::string> storedClientIDs() {
        std::set<std::string> out;
        sqlite3* db = nullptr;
        const QByteArray path = (dir.path() + "/state/store.db").toLocal8Bit();
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            sqlite3_prepare_v2(db, "SELECT client_id FROM messages", -1, &q, nullptr);
            while (q && sqlite3_step(q) == SQLITE_ROW)
                out.insert(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return out;
    }
    // Context switches of the program's loop thread so far: each wake-up adds one.
    long wakeups() {
        QFile f(QStringLiteral("/proc/%1/task/%1/status").arg(backend.pid()));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        long n = 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        return n;
    }
};

// Twenty links each send their next message as soon as the last is
// acknowledged, so commits pile up behind running syncs and are held and
// joined; the program is killed at a random acknowledgement (seed printed).
TEST_F(RelayLoadTest, EveryMessageAcknowledgedUnderLoadSurvivesAKill) {
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    const int killAt = 100 + int(seed % 400);
    const std::vector<api::AuthResult> users = {linkOf("alice", "alice-demo-1", "u1001"),
                                                linkOf("bob", "bob-demo-2", "u1002"),
                                                linkOf("carol", "carol-demo-3", "u1003")};
    constexpr int kLinks = 20;
    std::vector<std::unique_ptr<test::ImTestLink>> links;
    for (int i = 0; i < kLinks; ++i) {
        links.push_back(std::make_unique<test::ImTestLink>(backend.port(), users[size_t(i) % users.size()]));
        ASSERT_EQ(links.back()->frames.front().value("errCode", -1), 0) << "link " << i << " logs in";
    }
    std::set<std::string> acknowledged;
    std::vector<int> sent(kLinks, 0);
    bool killed = false;
    const auto clientID = [](int link, int n) { return "load-" + std::to_string(link) + "-" + std::to_string(n); };
    const auto sendNext = [&](int i) {
        const api::AuthResult& who = users[size_t(i) % users.size()];
        const std::string from = who.userID.toStdString(), to = from == "u1002" ? "u1001" : "u1002";
        ++sent[size_t(i)];
        const Json frame = {{"type", "send"},
                            {"id", 1 + sent[size_t(i)]},
                            {"message",
                             {{"clientMsgID", clientID(i, sent[size_t(i)])}, {"sendID", from}, {"recvID", to},
                              {"sessionType", 1}, {"contentType", 101},
                              {"textElem", {{"content", "load " + std::to_string(sent[size_t(i)])}}}}}};
        links[size_t(i)]->socket.sendTextMessage(QString::fromStdString(frame.dump()));
    };
    for (int i = 0; i < kLinks; ++i) {
        QObject::connect(&links[size_t(i)]->socket, &QWebSocket::textMessageReceived, [&, i](const QString& text) {
            const Json f = Json::parse(text.toStdString(), nullptr, false);
            if (killed || !f.is_object() || f.value("type", std::string()) != "reply" || f.value("id", 0) < 2) return;
            ASSERT_EQ(f.value("errCode", -1), 0) << f.dump();
            acknowledged.insert(clientID(i, f.value("id", 0) - 1));
            if (int(acknowledged.size()) >= killAt) {
                killed = true;
                backend.kill();
                return;
            }
            sendNext(i);
        });
        sendNext(i);
    }
    ASSERT_TRUE(test::waitUntil([&] { return killed; }, test::kProgramDeadline)) << acknowledged.size() << " acknowledged";
    const std::set<std::string> stored = storedClientIDs();
    int lost = 0;
    for (const std::string& id : acknowledged) lost += stored.count(id) ? 0 : 1;
    EXPECT_EQ(lost, 0) << "of " << acknowledged.size() << " acknowledged, " << stored.size() << " rows stored";
}

// The sweepers of calls and of their media run while a call is up, not on
// an idle program: after sign-in and a request, the loop sleeps.
TEST_F(RelayLoadTest, AnIdleProgramIsNotWokenByItsTimers) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    ASSERT_EQ(call("GET", "/biz/stories", alice).status, 200);
    // What the sign-in left (its sync, the log copied into the database) settles first.
    QThread::msleep(1500);
    const long before = wakeups();
    ASSERT_GE(before, 0) << "no status of the program's loop thread";
    QThread::msleep(2500);
    EXPECT_EQ(wakeups() - before, 0) << "the loop woke while nothing was asked of it";
}

}  // namespace
