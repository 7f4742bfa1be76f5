// A channel's posts on the back end as a subscriber waits for them, over
// loopback HTTP: a channel of N posts (default 100,000) with 1,000
// subscribers who have all reported views and one post with 2,000 comments
// (every tenth a reply).
// Prints the median and worst time of: the counters of 100 posts, a page of
// comments, and a view report.
// Usage: channel_posts_bench [posts]
#include "backend/program/local_server.h"
#include "backend/program/program_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using fenk::Json;

namespace {

// Sends requests one at a time with the same bearer token. One access manager serves all of them,
// so a connection can be kept and reused between calls.
struct Caller {
    QNetworkAccessManager nam;
    QString origin;
    QByteArray token;

    // Milliseconds until the answer is in; the status through *status.
    double call(const QByteArray& method, const QString& path, const QByteArray& body = {}, int* status = nullptr) {
        QNetworkRequest request{QUrl(origin + path)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + token);
        // The clock starts after the request is built, so the URL and headers are not part of the
        // time.
        QElapsedTimer t;
        t.start();
        QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The nested loop makes call() blocking while events of this thread still run. It also
        // ends when the request fails without an HTTP answer, in which case *status becomes 0.
        loop.exec();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (status) *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->readAll();
        reply->deleteLater();
        return ms;
    }
};

// Takes the samples by value, so sorting leaves the caller's order alone. There must be at least
// one sample.
void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    // With 200 runs the median is sorted index 100 and the p99 is index 198, the second slowest,
    // so a single outlier is not printed.
    std::printf("%-34s median %7.3f ms   p99 %7.3f ms   (%zu runs)\n", what, ms[ms.size() / 2],
                ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // At least 200 posts, also when the argument is not a number, because the seqs used below
    // reach back to top - 99 and top - kRuns, which must not go below zero.
    const int posts = argc > 1 ? std::max(200, QString(argv[1]).toInt()) : 100'000;
    constexpr int kSubscribers = 1000, kComments = 2000, kRuns = 200;

    fenk::backend::LocalServer server;
    QTemporaryDir dir;
    fenk::backend::program_store::start(server, dir.path() + "/state", {},
                                        QCoreApplication::applicationDirPath() + "/seed/demo.json");
    server.http.log().setKeeping(false);  // as the program runs: no request log
    if (!server.listen()) return 1;
    Caller c;
    c.origin = QStringLiteral("http://127.0.0.1:%1").arg(server.http.port());
    c.token = server.accounts.issueTokens("u1001", "bench")->imToken.toUtf8();

    int status = 0;
    c.call("POST", "/biz/channels", R"({"name":"Bench","username":"bench_posts","public":true})", &status);
    QString id;
    // call() drops the answer's body, so the id is read from the server's own data. The loop keeps
    // the last key, which relies on the new channel being the last one there.
    for (const auto& [gid, s] : server.data["channels"].items()) id = QString::fromStdString(gid);
    if (status != 200 || id.isEmpty()) {
        std::fprintf(stderr, "creating the channel failed: %d\n", status);
        return 2;
    }
    server.data["channels"][id.toStdString()]["comments"] = true;
    server.store.touch("channels");

    QElapsedTimer setup;
    setup.start();
    QStringList users;
    for (int i = 0; i < kSubscribers; ++i) {
        // The index is padded to four digits, so 7 gives u90007 and the 1,000 ids are distinct and
        // of equal length.
        const QString u = QStringLiteral("u9%1").arg(i, 4, 10, QChar('0'));
        server.accounts.addAccount(u, u + "@bench.local", QString(32, 'a'));
        users << u;
    }
    server.relay.groupAdmit(id, users, "u1001");
    const QString conv = "sg_" + id;
    // Posts go straight into the history rather than through HTTP. The code below counts on their
    // seqs running from 1 to posts, so p0 is seq 1.
    for (int i = 0; i < posts; ++i)
        server.relay.history().append(conv, Json{{"clientMsgID", "p" + std::to_string(i)}, {"sendID", "u1001"},
                                                 {"groupID", id.toStdString()}, {"sessionType", 3},
                                                 {"contentType", 101}, {"textElem", {{"content", "post"}}}});
    Json& marks = server.store.edit("channelViews", id.toStdString());
    // bounded() gives 0 to posts - 1, so adding 1 puts each mark on an existing seq. The marks are
    // random and differ from run to run.
    for (const QString& u : users) marks[u.toStdString()] = 1 + qint64(QRandomGenerator::global()->bounded(posts));
    const qint64 top = posts;
    Json& thread = server.store.edit("channelComments", id.toStdString() + "/" + std::to_string(top));
    // "next" is one past the last floor, 2001 here, and "count" has to match the number of items
    // filled in below.
    thread = {{"next", kComments + 1}, {"count", kComments}, {"items", Json::object()}};
    // Floors start at 1, which leaves 0 in replyTo to mean no reply; floor 10 replies to floor 9.
    // The modulo gives each of the 1,000 users two comments.
    for (int f = 1; f <= kComments; ++f)
        thread["items"][std::to_string(f)] = {{"floor", f}, {"userID", users[f % kSubscribers].toStdString()},
                                              {"text", "comment"}, {"atMs", 0}, {"replyTo", f % 10 == 0 ? f - 1 : 0},
                                              {"reactions", Json::object()}};
    server.store.commit();
    std::printf("set up %d posts, %d subscribers, %d comments in %.1f s\n", posts, kSubscribers, kComments,
                double(setup.elapsed()) / 1000);

    QStringList seqs;
    // The newest 100 posts: with 100,000 posts these are seqs 99901 to 100000.
    for (qint64 s = top - 99; s <= top; ++s) seqs << QString::number(s);
    const QString statsPath = "/biz/channels/" + id + "/stats?seqs=" + seqs.join(',');
    const QString pagePath = "/biz/channels/" + id + "/posts/" + QString::number(top) + "/comments";
    std::vector<double> stats, page, views;
    // An untimed first request checks that the path works and takes the cost of the first
    // connection and first computation out of the samples. The timed loops pass no status pointer.
    c.call("GET", statsPath, {}, &status);
    if (status != 200) return 3;
    for (int i = 0; i < kRuns; ++i) stats.push_back(c.call("GET", statsPath));
    for (int i = 0; i < kRuns; ++i) page.push_back(c.call("GET", pagePath));
    // The seq climbs by one per run, from 99800 to 99999 with 100,000 posts, so each report goes
    // past the one before instead of repeating it.
    for (int i = 0; i < kRuns; ++i)
        views.push_back(c.call("POST", "/biz/channels/" + id + "/views",
                               QByteArray::fromStdString(Json{{"seq", top - kRuns + i}}.dump())));
    report("stats of 100 posts", stats);
    report("a page of 50 comments (chains)", page);
    report("a view report", views);
    return 0;
}
