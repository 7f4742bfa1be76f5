// The fenk-backend program as its clients see it, each figure beside its goal:
//  - relay sends acknowledged per second from 20 senders at once (each sender
//    waits for its acknowledgement, given only after the durable commit);
//  - one sender at a time: latency to the acknowledgement (p50), and at a
//    steady 500 sends a second (p99);
//  - the program killed (SIGKILL) while 20 senders send as fast as they are
//    acknowledged: every acknowledged message is in its store after;
//  - marking a chat read over 50,000 unread messages, how long it holds the
//    loop (a request sent beside it) and the size of the push it makes;
//  - with a large generated state (tools/gen-backend-state.py, --large DIR):
//    start-up, memory at rest, idle CPU, and the p99 of `GET /biz/config`, a
//    send, a moments feed page, a stranger's album page, the story list and
//    the channel directory while another client sends 200 messages a second.
// Usage: backend_bench [--large DIR] [--program PATH] [--sends N] [--only senders|one|kill|read|none]
//                      [--starts N]
#include "util/json.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <set>
#include <string>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

using fenk::Json;

namespace {

// Set in main before the first Program starts: fenk-backend beside this binary unless --program
// names another.
QString programPath;

struct Program {
    QProcess proc;
    quint16 port = 0;

    // Starts the program on the folder; ms until it listens.
    double start(const QString& folder) {
        const QString portFile = folder + ".port";
        // A port file left by an earlier start on the same folder would be taken for the new port;
        // largeState starts the same folder several times.
        QFile::remove(portFile);
        // Port 0 lets the program take a free port, which it reports through the port file. The
        // state is named folder + ".json", while killDuringSends later finds the store at folder +
        // "/store.db".
        const QStringList args{"--port", "0", "--port-file", portFile, "--state", folder + ".json"};
        QElapsedTimer t;
        t.start();
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(programPath, args);
        proc.waitForStarted();
        while (true) {
            QFile f(portFile);
            // The file may be seen before its number is written; empty text reads as 0 and the
            // loop tries again.
            if (f.open(QIODevice::ReadOnly) && (port = quint16(f.readAll().trimmed().toUInt())) > 0) break;
            // Serves both as the 2 ms pause between looks at the port file and as the check that
            // the program has not died during start-up.
            if (proc.waitForFinished(2)) {
                std::fprintf(stderr, "the program ended (exit %d)\n", proc.exitCode());
                std::exit(1);
            }
        }
        return double(t.nsecsElapsed()) / 1e6;
    }
    void stop() {
        // Asks the program to end (SIGTERM) and gives it up to two minutes, so a large state has
        // time to be written.
        proc.terminate();
        proc.waitForFinished(120'000);
    }
    long pid() const { return long(proc.processId()); }
};

// Resident memory from /proc: a line such as "VmRSS:   204800 kB" gives 204800. A process that is
// gone gives 0.
long rssKb(long pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

long cpuTicks(long pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    f.open(QIODevice::ReadOnly);
    const QByteArray s = f.readAll();
    // The program name stands in parentheses and may contain spaces, so splitting starts after the
    // last ")". Index 0 is then the state, field 3 of the line, which puts fields 14 and 15 at 11
    // and 12.
    const QList<QByteArray> parts = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return parts.value(11).toLong() + parts.value(12).toLong();  // utime + stime
}

// One HTTP request on a kept-alive socket; the reply body.
QByteArray http(QTcpSocket& s, const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                const QByteArray& token = {}) {
    // One request at a time per socket: the reply is read to its end before returning, and the
    // status line is not looked at. An empty result means an empty body, a closed connection or 60
    // s without data.
    QByteArray req = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.isEmpty()) req += "Authorization: Bearer " + token + "\r\n";
    req += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    s.write(req);
    QByteArray in;
    while (true) {
        if (!s.waitForReadyRead(60'000)) return {};
        in += s.readAll();
        const int end = in.indexOf("\r\n\r\n");
        if (end < 0) continue;
        const int at = in.toLower().indexOf("content-length:");
        // 15 is the length of "content-length:". A reply without that header is taken to have no
        // body.
        const int length = at < 0 ? 0 : in.mid(at + 15, in.indexOf("\r\n", at) - at - 15).trimmed().toInt();
        // The body may come in several pieces: with the blank line at 100 and a length of 42, the
        // reply is complete at 146 bytes.
        if (in.size() >= end + 4 + length) return in.mid(end + 4, length);
    }
}

struct Session {
    QByteArray token;
    std::string userID;
};

// Signs in on a connection of its own and ends the whole bench on failure, as the figures after it
// need the session.
Session signIn(quint16 port, const char* user, const char* password) {
    QTcpSocket s;
    s.connectToHost("127.0.0.1", port);
    s.waitForConnected();
    // The login takes the password as the hex text of its MD5, not as plain text.
    const QByteArray md5 = QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex();
    const Json body = {{"identifier", user}, {"password", md5.toStdString()}, {"deviceID", "bench"}};
    const Json reply = Json::parse(http(s, "POST", "/chat-api/account/login", QByteArray::fromStdString(body.dump())),
                                   nullptr, false);
    if (!reply.is_object() || !reply["data"].is_object()) {
        std::fprintf(stderr, "cannot sign in as %s: %s\n", user, reply.dump().c_str());
        std::exit(1);
    }
    return {QByteArray::fromStdString(reply["data"].value("imToken", "")), reply["data"].value("userID", "")};
}

// A relay link; counts acknowledgements, keeps when each came.
struct Link {
    QWebSocket socket;
    // The reply to the login counts too, so a ready link starts at 1 and the number of
    // acknowledged sends is answered - 1.
    int answered = 0;
    std::string from, to;
    std::function<void(int id)> onAck;
    std::function<void(const QString& frame)> onPush;
    Link(quint16 port, const Session& who, std::string recipient) : from(who.userID), to(std::move(recipient)) {
        QEventLoop loop;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& t) {
            // Telling replies from pushes by their text avoids parsing each frame, which would add
            // the bench's own work to the times measured.
            if (!t.contains(QLatin1String("\"type\":\"reply\""))) {
                if (onPush) onPush(t);
                return;
            }
            ++answered;
            // The frame is parsed only when someone wants its id. The login reply comes before
            // onAck can be set, so handlers do not see it.
            if (onAck) {
                const Json f = Json::parse(t.toStdString(), nullptr, false);
                if (f.is_object()) onAck(f.value("id", 0));
            }
        });
        QObject::connect(&socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/im-ws").arg(port)));
        loop.exec();
        frame({{"type", "login"}, {"id", 0}, {"userID", from}, {"token", who.token.toStdString()}});
        // The link is logged in once the constructor returns, so callers can send at once.
        waitFor(1);
    }
    void frame(const Json& f) { socket.sendTextMessage(QString::fromStdString(f.dump())); }
    // n counts replies since the link was opened, login included: waitFor(2) waits for the first
    // request after it. Events of other links on the same thread are handled meanwhile.
    void waitFor(int n) {
        while (answered < n) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // The client message id is built from the process id, the sender and the text, for example
    // bench-4242-u1001-one-7. A text must therefore not repeat for one sender within a run, which
    // is why each measurement has its own prefix.
    void send(int id, const std::string& text) {
        static const std::string run = std::to_string(getpid());
        frame({{"type", "send"},
               {"id", id},
               {"message",
                {{"clientMsgID", "bench-" + run + "-" + from + "-" + text}, {"sendID", from}, {"recvID", to},
                 {"sessionType", 1}, {"contentType", 101}, {"textElem", {{"content", text}}}}}});
    }
};

// Works on a sorted copy and takes the value at size * p: index 1000 of 2000 for the median, index
// 198 of 200 for p99. The min keeps p = 1 inside the list.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

struct Row {
    std::string what;
    double value;
    std::string unit, goal;
    bool met;
};
// Filled by report and counted by main for the closing line.
std::vector<Row> table;

void report(const std::string& what, double value, const std::string& unit, const std::string& goal, bool met) {
    // Kept for the final count as well as printed; the flush below shows each figure as soon as it
    // is known, even when the output goes to a pipe.
    table.push_back({what, value, unit, goal, met});
    std::printf("%-62s %10.2f %-5s goal %-10s %s\n", what.c_str(), value, unit.c_str(), goal.c_str(),
                met ? "met" : "NOT MET");
    std::fflush(stdout);
}

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// 20 senders at once, each sending its next message when the last is
// acknowledged; spread over the three demo users, as one user keeps at most
// 16 links.
void concurrentSenders(quint16 port, const std::vector<Session>& users, int total) {
    constexpr int kSenders = 20;
    std::vector<std::unique_ptr<Link>> links;
    for (int i = 0; i < kSenders; ++i) {
        // Dealing the links out in turn gives the three users 7, 7 and 6 of them, within the limit
        // of 16.
        const Session& who = users[size_t(i) % users.size()];
        links.push_back(std::make_unique<Link>(port, who, who.userID == "u1002" ? "u1001" : "u1002"));
    }
    // Whole messages per sender: 40,000 sends make 2,000 each, and a remainder is dropped.
    const int each = total / kSenders;
    std::vector<int> sent(kSenders, 0);
    int acked = 0;
    for (int i = 0; i < kSenders; ++i) {
        Link* l = links[size_t(i)].get();
        // Each acknowledgement triggers that sender's next message, so a link has one message
        // under way at a time and 20 are under way in all.
        l->onAck = [&, l, i](int) {
            ++acked;
            if (sent[size_t(i)] < each) l->send(1 + ++sent[size_t(i)], "c" + std::to_string(i) + "-" + std::to_string(sent[size_t(i)]));
        };
    }
    // Started after all links are logged in, so connecting is not part of the rate.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kSenders; ++i) links[size_t(i)]->send(1 + ++sent[size_t(i)], "c" + std::to_string(i) + "-1");
    while (acked < kSenders * each) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double s = msSince(t) / 1000;
    report("relay sends acknowledged/s, 20 concurrent senders (durable)", acked / s, "/s", ">= 5000",
           acked / s >= 5000);
}

// 20 senders at full speed; the program is killed (SIGKILL) at about the
// killAt-th acknowledgement. Every message acknowledged before the kill must
// be in the store's message table, read straight from the file after.
void killDuringSends(const QString& folder, int killAt) {
    // Runs a program of its own on its own folder, since this one does not survive the
    // measurement.
    Program p;
    p.start(folder);
    const std::vector<Session> users = {signIn(p.port, "alice", "alice-demo-1"), signIn(p.port, "bob", "bob-demo-2"),
                                        signIn(p.port, "carol", "carol-demo-3")};
    constexpr int kSenders = 20;
    std::vector<std::unique_ptr<Link>> links;
    for (int i = 0; i < kSenders; ++i) {
        const Session& who = users[size_t(i) % users.size()];
        links.push_back(std::make_unique<Link>(p.port, who, who.userID == "u1002" ? "u1001" : "u1002"));
    }
    // Must match the run part that Link::send puts into its ids, as the ids are rebuilt here to
    // compare them with the store.
    static const std::string run = std::to_string(getpid());
    std::set<std::string> acknowledged;
    std::vector<int> sent(kSenders, 0);
    bool killed = false;
    for (int i = 0; i < kSenders; ++i) {
        Link* l = links[size_t(i)].get();
        const auto textOf = [i](int n) { return "k" + std::to_string(i) + "-" + std::to_string(n); };
        l->onAck = [&, l, i, textOf](int id) {
            // Replies still arriving after the kill are left out, so the set stays as it was when
            // the signal was sent. Ids below 2 belong to no message here.
            if (killed || id < 2) return;
            // A message's id is its number plus one: id 2 acknowledges text k0-1 of sender 0, so
            // id - 1 gives the number back.
            acknowledged.insert("bench-" + run + "-" + l->from + "-" + textOf(id - 1));
            if (int(acknowledged.size()) >= killAt) {
                killed = true;
                ::kill(pid_t(p.pid()), SIGKILL);
                return;
            }
            ++sent[size_t(i)];
            l->send(1 + sent[size_t(i)], textOf(sent[size_t(i)]));
        };
        // The first message is number 1 with id 2, the same numbering the handler above continues.
        sent[size_t(i)] = 1;
        l->send(2, textOf(1));
    }
    QElapsedTimer t;
    t.start();
    while (!killed && t.elapsed() < 120'000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The process has to be gone before its database file is opened.
    p.proc.waitForFinished(30'000);
    links.clear();
    std::set<std::string> stored;
    sqlite3* db = nullptr;
    // Opened for writing although it is only read: SQLite may have to recover a journal left by
    // the killed program, which needs write access. If the file cannot be opened, stored stays
    // empty and the acknowledged messages count as lost.
    if (sqlite3_open_v2((folder + "/store.db").toLocal8Bit().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "SELECT client_id FROM messages", -1, &q, nullptr);
        while (q && sqlite3_step(q) == SQLITE_ROW) stored.insert(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    int lost = 0;
    // Checked in one direction only. A message stored without an acknowledgement is fine, as the
    // program may die between the commit and the reply.
    for (const std::string& id : acknowledged) lost += !stored.count(id);
    std::printf("  (killed after %zu acknowledgements in %.0f ms; %zu messages stored)\n", acknowledged.size(),
                double(t.elapsed()), stored.size());
    // Without the kill, for example when too few acknowledgements came in two minutes, the goal is
    // not met even with nothing lost.
    report("kill -9 during 20 senders: acknowledged messages lost", lost, "", "0", killed && lost == 0);
}

// One sender, one message at a time; then paced at 500 a second.
void oneSender(quint16 port, const Session& alice) {
    Link link(port, alice, "u1002");
    std::vector<double> each;
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer t;
        t.start();
        link.send(1 + i, "one-" + std::to_string(i));
        // Reply 1 was the login, so message i is acknowledged when the count reaches 2 + i.
        link.waitFor(2 + i);
        each.push_back(msSince(t));
    }
    report("one sender at a time: send to acknowledgement p50", percentile(each, 0.5), "ms", "<= 1", percentile(each, 0.5) <= 1);

    // 500/s for 6 s: the latency of each from its send to its acknowledgement.
    std::vector<qint64> sentAt(3001, 0);
    std::vector<double> latency;
    QElapsedTimer clock;
    clock.start();
    link.onAck = [&](int id) {
        // Paced messages have ids from 10,001 on, and the rest is the index into sentAt: id 10,007
        // belongs to sentAt[7]. The ids of the first part stay below that and are ignored.
        if (id > 10'000 && id - 10'000 < int(sentAt.size())) latency.push_back(double(clock.nsecsElapsed() - sentAt[size_t(id - 10'000)]) / 1e6);
    };
    for (int i = 1; i <= 3000; ++i) {
        // Due times are counted from the start, not from the previous send, so one late send does
        // not shift the rest: message 500 is due at 1 s and message 3,000 at 6 s.
        const qint64 due = qint64(i) * 2'000'000;  // every 2 ms
        while (clock.nsecsElapsed() < due) QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Latency counts from the actual send, not from the due time.
        sentAt[size_t(i)] = clock.nsecsElapsed();
        link.send(10'000 + i, "paced-" + std::to_string(i));
    }
    while (latency.size() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The handler refers to sentAt, latency and clock, which are destroyed before link, so it must
    // not stay set.
    link.onAck = nullptr;
    report("500 sends/s from one sender: send to acknowledgement p99", percentile(latency, 0.99), "ms", "<= 5",
           percentile(latency, 0.99) <= 5);
}

// carol marks read over 50,000 unread messages from alice; a config request
// sent just after shows how long the loop was held, and alice's link the size
// of the read push she gets.
void markRead(quint16 port, const Session& alice) {
    Link pipe(port, alice, "u1003");  // a chat of its own: alice to carol
    {
        constexpr int kUnread = 50'000;
        int sent = 0;
        while (sent < kUnread) {
            // Keeps at most 200 messages unacknowledged; answered - 1 leaves out the login. With
            // 500 sent and answered at 301, 200 are under way and the loop waits.
            while (sent < kUnread && sent - (pipe.answered - 1) < 200) {
                ++sent;
                pipe.send(sent, "unread-" + std::to_string(sent));
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // The login and all 50,000 messages: the chat is complete before it is marked read.
        pipe.waitFor(1 + kUnread);
    }
    // Stays -1 until the read push arrives, which the last goal below uses to tell a missing push
    // from a small one.
    qsizetype pushBytes = -1;
    pipe.onPush = [&](const QString& frame) {
        if (frame.contains(QLatin1String("\"type\":\"read\""))) pushBytes = frame.toUtf8().size();
    };
    const Session carol = signIn(port, "carol", "carol-demo-3");
    // carol's link opens only after the messages are in, so none of them reaches her here
    // beforehand.
    Link reader(port, carol, "u1001");
    QTcpSocket other;
    other.connectToHost("127.0.0.1", port);
    other.waitForConnected();
    // What a config request costs with nothing beside it; the median of these 20 is taken off the
    // measured one later.
    std::vector<double> idle;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer c;
        c.start();
        http(other, "GET", "/biz/config");
        idle.push_back(msSince(c));
    }
    QElapsedTimer t;
    t.start();
    reader.frame({{"type", "read"}, {"id", 7}, {"conversationID", "si_u1001_u1003"}});
    // Sends the frame out now; otherwise it would wait for the event loop, which http does not
    // run, and the config request would go first.
    reader.socket.flush();
    QElapsedTimer c;
    c.start();
    http(other, "GET", "/biz/config");
    const double config = msSince(c);
    // Login plus the read request. The answer is picked up only after the config reply, so its
    // time includes that wait.
    reader.waitFor(2);
    const double answer = msSince(t);
    while (pushBytes < 0 && t.elapsed() < 30'000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    report("mark one chat read over 50,000 unread: to its answer", answer, "ms", "<= 10", answer <= 10);
    // What the request held the loop for: the config request waited behind it.
    const double held = std::max(0.0, config - percentile(idle, 0.5));
    report("  how long it held the loop (config beside, less its own time)", held, "ms", "<= 5", held <= 5);
    report("  the read push to the sender: size", double(pushBytes) / 1024, "KiB", "<= 16", pushBytes >= 0 && pushBytes <= 16 * 1024);
}

// Sends 200 messages a second on its own thread until stopped.
class Background : public QThread {
public:
    Background(quint16 port, Session who, std::string to) : port_(port), who_(std::move(who)), to_(std::move(to)) {}
    // Atomic because the main thread sets stop and reads acked while run works on its own thread.
    std::atomic<bool> stop{false};
    std::atomic<int> acked{0};

protected:
    void run() override {
        // Made inside run so that its socket belongs to this thread, whose events the loop below
        // handles.
        Link link(port_, who_, to_);
        QElapsedTimer clock;
        clock.start();
        int i = 0;
        while (!stop) {
            // Counted from the start like the paced sends, so the rate holds after a delay:
            // message 200 is due at 1 s.
            const qint64 due = qint64(i + 1) * 5'000'000;  // every 5 ms
            while (clock.nsecsElapsed() < due && !stop) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            ++i;
            link.send(i, "background-" + std::to_string(i));
            // Without the login reply. Messages still under way when stop is set are not waited
            // for, so this can end below the number sent.
            acked = link.answered - 1;
        }
    }

private:
    quint16 port_;
    Session who_;
    std::string to_;
};

void largeState(const QString& folder, int startRuns) {
    std::vector<double> starts;
    for (int i = 0; i < std::max(1, startRuns); ++i) {
        Program p;
        starts.push_back(p.start(folder));
        p.stop();
    }
    std::sort(starts.begin(), starts.end());
    // The middle of the sorted times: the second of 3, or the upper middle one when the number is
    // even.
    const double start = starts[starts.size() / 2];
    report("large state: start to listening (median of " + std::to_string(starts.size()) + ")", start, "ms",
           "<= 2000", start <= 2000);

    Program q;
    q.start(folder);
    const Session alice = signIn(q.port, "alice", "alice-demo-1"), bob = signIn(q.port, "bob", "bob-demo-2");
    // Lets the work of start-up and the two sign-ins settle before memory and CPU are read.
    QThread::msleep(2000);
    report("large state: memory at rest (resident)", double(rssKb(q.pid())) / 1024, "MB", "<= 200",
           double(rssKb(q.pid())) / 1024 <= 200);
    const long before = cpuTicks(q.pid());
    QThread::msleep(5000);
    const long used = cpuTicks(q.pid()) - before;
    // Clock ticks as a share of 5 s: at 100 ticks a second, 5 ticks are 1 %. The goal allows not a
    // single tick.
    report("large state: CPU while idle for 5 s", 100.0 * double(used) / (5.0 * double(sysconf(_SC_CLK_TCK))), "%",
           "0", used == 0);

    // bob sends to alice while the requests below are made as alice, so her account is in use on
    // both sides.
    Background load(q.port, bob, "u1001");
    load.start();
    QTcpSocket s;
    s.connectToHost("127.0.0.1", q.port);
    s.waitForConnected();
    // Times 200 requests one after another on the same socket. The p99 is then the second slowest,
    // so a single outlier does not decide the figure.
    const auto p99Of = [&](const char* what, const QByteArray& path) {
        std::vector<double> ms;
        QByteArray last;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            last = http(s, "GET", path, {}, alice.token);
            ms.push_back(msSince(t));
        }
        // Only a hint that a path may have gone unanswered; it does not change whether the goal is
        // met.
        if (last.size() < 2) std::printf("  (%s answered nothing)\n", path.constData());
        report(std::string("large state, 200 sends/s beside: ") + what + " p99", percentile(ms, 0.99), "ms", "<= 10",
               percentile(ms, 0.99) <= 10);
    };
    p99Of("GET /biz/config", "/biz/config");
    p99Of("moments feed page", "/biz/moments/feed?limit=20");
    p99Of("a stranger's album page", "/biz/moments/user/u1999?limit=20");
    p99Of("story list", "/biz/stories");
    p99Of("channel directory", "/biz/channels/public?q=&offset=0");
    {
        Link link(q.port, alice, "u1002");
        std::vector<double> ms;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            link.send(1 + i, "large-" + std::to_string(i));
            link.waitFor(2 + i);
            ms.push_back(msSince(t));
        }
        report("large state, 200 sends/s beside: a send p99", percentile(ms, 0.99), "ms", "<= 10",
               percentile(ms, 0.99) <= 10);
    }
    load.stop = true;
    // The thread must have ended before load goes out of scope, as Qt aborts when a running
    // QThread is destroyed. Its link is closed by then too, before the program is stopped.
    load.wait();
    std::printf("  (background sends acknowledged: %d)\n", int(load.acked));
    q.stop();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString large;
    int sends = 40'000;
    QString only;  // "senders", "one", "read": that part of the relay figures alone
    int startRuns = 3;  // starts over the large state timed (their median is reported)
    programPath = QCoreApplication::applicationDirPath() + "/fenk-backend";
    // Flags come in pairs with their values: an unknown flag is skipped together with its value,
    // and a last flag without one is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray flag = argv[i];
        if (flag == "--large") large = QString::fromLocal8Bit(argv[i + 1]);
        if (flag == "--program") programPath = QString::fromLocal8Bit(argv[i + 1]);
        if (flag == "--sends") sends = std::atoi(argv[i + 1]);
        if (flag == "--only") only = QString::fromLocal8Bit(argv[i + 1]);
        if (flag == "--starts") startRuns = std::atoi(argv[i + 1]);
    }
    QTemporaryDir dir(QDir::temp().filePath("fenk-backend-bench-XXXXXX"));
    {
        // One program serves the three relay measurements in turn, so the later ones run on a
        // store that already holds the earlier messages.
        Program p;
        p.start(dir.path() + "/relay");  // the program's own demo seed
        const Session alice = signIn(p.port, "alice", "alice-demo-1");
        // An empty only runs every part; a name that fits no part, such as "none", leaves just the
        // large state.
        if (only.isEmpty() || only == "senders")
            concurrentSenders(p.port, {alice, signIn(p.port, "bob", "bob-demo-2"), signIn(p.port, "carol", "carol-demo-3")},
                              sends);
        if (only.isEmpty() || only == "one") oneSender(p.port, alice);
        if (only.isEmpty() || only == "read") markRead(p.port, alice);
        p.stop();
    }
    // The process id moves the kill between the 3,000th and the 4,999th acknowledgement, so runs
    // stop the program at different points: process 4242 gives 3,242.
    if (only.isEmpty() || only == "kill") killDuringSends(dir.path() + "/kill", 3000 + int(getpid() % 2000));
    if (!large.isEmpty()) largeState(large, startRuns);
    int met = 0;
    for (const Row& r : table) met += r.met;
    // Missed goals show in this line only; the exit code stays 0, so a script has to read the
    // output.
    std::printf("%d of %zu goals met\n", met, table.size());
    return 0;
}
