// The fenk-backend program under load, as a user waits for it:
//  - relay sends acknowledged per second (each acknowledged only after its
//    durable commit), the program held to one core;
//  - with N stored messages (default 1,000,000): start-up time, memory at
//    rest, CPU while idle, and the time of `GET /biz/config` and of a send.
// Usage: backend_bench [stored messages] [sends for the rate]
#include "backend/messaging/relay_history.h"
#include "backend/store/store.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using fenk::Json;

namespace {

QString benchDir;

struct Program {
    QProcess proc;
    quint16 port = 0;

    // Starts the program on the folder, held to one core; ms until it listens.
    double start() {
        const QString portFile = benchDir + "/port";
        QFile::remove(portFile);
        QStringList args{QCoreApplication::applicationDirPath() + "/fenk-backend", "--port", "0", "--port-file",
                         portFile, "--state", benchDir + "/state.json"};  // the program's own demo seed
        QElapsedTimer t;
        t.start();
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start("taskset", QStringList{"-c", "1"} + args);
        proc.waitForStarted();
        while (true) {
            QFile f(portFile);
            if (f.open(QIODevice::ReadOnly) && (port = quint16(f.readAll().trimmed().toUInt())) > 0) break;
            if (proc.state() == QProcess::NotRunning) {
                std::fprintf(stderr, "the program ended: %s\n", proc.readAllStandardOutput().constData());
                std::exit(1);
            }
            QThread::msleep(2);
        }
        return double(t.nsecsElapsed()) / 1e6;
    }
    void stop() {
        proc.terminate();
        proc.waitForFinished(60'000);
    }
    long pid() const { return long(proc.processId()); }
};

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
    const QList<QByteArray> parts = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return parts.value(11).toLong() + parts.value(12).toLong();  // utime + stime
}

// One HTTP request on a kept-alive socket; the reply body.
QByteArray http(QTcpSocket& s, const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                const QByteArray& token = {}) {
    QByteArray req = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.isEmpty()) req += "Authorization: Bearer " + token + "\r\n";
    req += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    s.write(req);
    QByteArray in;
    while (true) {
        s.waitForReadyRead(30'000);
        in += s.readAll();
        const int end = in.indexOf("\r\n\r\n");
        if (end < 0) continue;
        const int at = in.toLower().indexOf("content-length:");
        const int length = at < 0 ? 0 : in.mid(at + 15, in.indexOf("\r\n", at) - at - 15).trimmed().toInt();
        if (in.size() >= end + 4 + length) return in.mid(end + 4, length);
    }
}

QByteArray tokenOf(quint16 port, const char* user, const char* password) {
    QTcpSocket s;
    s.connectToHost("127.0.0.1", port);
    s.waitForConnected();
    const QByteArray md5 = QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex();
    const Json body = {{"identifier", user}, {"password", md5.toStdString()}, {"deviceID", "bench"}};
    const Json reply = Json::parse(http(s, "POST", "/chat-api/account/login", QByteArray::fromStdString(body.dump())));
    return QByteArray::fromStdString(reply["data"]["imToken"].get<std::string>());
}

struct Link {
    QWebSocket socket;
    int answered = 0;
    Link(quint16 port, const QByteArray& token) {
        QEventLoop loop;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& t) {
            if (t.contains(QLatin1String("\"type\":\"reply\""))) ++answered;
        });
        QObject::connect(&socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/im-ws").arg(port)));
        loop.exec();
        socket.sendTextMessage(QString::fromStdString(
            Json{{"type", "login"}, {"id", 0}, {"userID", "u1001"}, {"token", token.toStdString()}}.dump()));
        waitFor(1);
    }
    void waitFor(int n) {
        while (answered < n) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    void send(int id, const std::string& text) {
        socket.sendTextMessage(QString::fromStdString(
            Json{{"type", "send"},
                 {"id", id},
                 {"message",
                  {{"clientMsgID", "bench-" + std::to_string(getpid()) + "-" + text}, {"sendID", "u1001"},
                   {"recvID", "u1002"}, {"sessionType", 1}, {"contentType", 101},
                   {"textElem", {{"content", text}}}}}}
                .dump()));
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double p95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

// Acknowledged sends per second: links pipelining, every ack after its commit.
void ackRate(Program& p, const QByteArray& token, int total) {
    constexpr int kLinks = 8, kWindow = 64;
    std::vector<std::unique_ptr<Link>> links;
    for (int i = 0; i < kLinks; ++i) links.push_back(std::make_unique<Link>(p.port, token));
    std::vector<int> sent(kLinks, 0);
    const int each = total / kLinks;
    QElapsedTimer t;
    t.start();
    int done = 0;
    while (done < kLinks * each) {
        done = 0;
        for (int i = 0; i < kLinks; ++i) {
            Link& l = *links[size_t(i)];
            while (sent[size_t(i)] < each && sent[size_t(i)] - (l.answered - 1) < kWindow) {
                l.send(1 + sent[size_t(i)], "rate-" + std::to_string(i) + "-" + std::to_string(sent[size_t(i)]));
                ++sent[size_t(i)];
            }
            done += l.answered - 1;
        }
        if (done < kLinks * each) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const double s = double(t.nsecsElapsed()) / 1e9;
    std::printf("relay sends acknowledged (durable commit, program on one core): %d in %.2f s = %.0f/s\n", done, s,
                done / s);
}

void fill(qint64 messages) {
    fenk::backend::Store store;
    store.open(benchDir + "/state");
    fenk::backend::RelayHistory history(store);
    const QString convs[] = {"si_u1001_u1002", "si_u1001_u1003", "sg_g2001", "si_u1002_u1003"};
    QElapsedTimer t;
    t.start();
    for (qint64 i = 0; i < messages; ++i) {
        const QString& conv = convs[i % 4];
        history.append(conv, {{"clientMsgID", "fill-" + std::to_string(i)},
                              {"sendID", "u1001"},
                              {"recvID", conv.startsWith("si_") ? "u1002" : ""},
                              {"groupID", conv.startsWith("sg_") ? "g2001" : ""},
                              {"sessionType", conv.startsWith("si_") ? 1 : 3},
                              {"contentType", 101},
                              {"createTime", 1765700000000 + i},
                              {"senderNickname", "Alice"},
                              {"textElem", {{"content", "stored message number " + std::to_string(i)}}}});
        if (i % 50'000 == 49'999) store.commit();
    }
    store.commit();
    std::printf("filled %lld messages in %.1f s; store %.0f MB\n", static_cast<long long>(messages),
                double(t.elapsed()) / 1000,
                double(QFileInfo(benchDir + "/state/store.db").size()) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 messages = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    const int sends = argc > 2 ? std::atoi(argv[2]) : 20'000;
    QTemporaryDir dir(QDir::temp().filePath("fenk-backend-bench-XXXXXX"));
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("FENK_BENCH_KEEP"));  // kept to look into
    benchDir = dir.path();
    if (!dir.autoRemove()) std::printf("folder: %s\n", qPrintable(benchDir));

    Program p;
    p.start();
    ackRate(p, tokenOf(p.port, "alice", "alice-demo-1"), sends);
    p.stop();

    fill(messages);
    std::vector<double> starts;
    for (int i = 0; i < 3; ++i) {
        Program q;
        starts.push_back(q.start());
        q.stop();
    }
    std::printf("start-up with %lld stored messages (to listening): median %.0f ms of 3 (%.0f %.0f %.0f)\n",
                static_cast<long long>(messages), median(starts), starts[0], starts[1], starts[2]);

    Program q;
    q.start();
    const QByteArray token = tokenOf(q.port, "alice", "alice-demo-1");
    QTcpSocket s;
    s.connectToHost("127.0.0.1", q.port);
    s.waitForConnected();
    std::vector<double> config, send;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        http(s, "GET", "/biz/config");
        config.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    {
        Link link(q.port, token);
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            link.send(1 + i, "latency-" + std::to_string(i));
            link.waitFor(2 + i);
            send.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("with %lld stored: GET /biz/config median %.2f ms p95 %.2f ms; a send (to its ack) median %.2f ms "
                "p95 %.2f ms\n",
                static_cast<long long>(messages), median(config), p95(config), median(send), p95(send));
    QThread::msleep(1000);
    std::printf("memory at rest: %.1f MB resident\n", double(rssKb(q.pid())) / 1024);
    const long before = cpuTicks(q.pid());
    QThread::msleep(5000);
    const long used = cpuTicks(q.pid()) - before;
    std::printf("idle for 5 s: %ld CPU ticks (%.2f%% of a core)\n", used,
                100.0 * double(used) / (5.0 * double(sysconf(_SC_CLK_TCK))));
    q.stop();
    return 0;
}
