// The social stores' hot paths: a name looked up in the people cache while
// dozens of views paint (100k people cached), and one page of the back end's
// moments feed with every visibility rule applied over 10k posts.
#include "backend/moments/moments_book.h"
#include "backend/store/store.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/preferences.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QSet>

namespace {

using fenk::Json;

void socialBenchApp() {
    static int argc = 1;
    static char name[] = "fenk_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

void BM_MomentsNameOf100k(benchmark::State& state) {
    socialBenchApp();
    static fenk::Im* im = new fenk::Im;
    fenk::MemoryPreferences prefs;
    fenk::moments::Moments store(*im, {}, prefs);
    for (int i = 0; i < 100'000; ++i)
        store.putPerson(QStringLiteral("u%1").arg(i), {QStringLiteral("Name %1").arg(i), {}});
    QStringList ids;
    for (int i = 0; i < 1024; ++i) ids << QStringLiteral("u%1").arg((i * 7919) % 100'000);
    qsizetype n = 0, chars = 0;
    for (auto _ : state) {
        chars += store.nameOf(ids[n++ & 1023]).size();
    }
    benchmark::DoNotOptimize(chars);
}
BENCHMARK(BM_MomentsNameOf100k);

// 10k posts of 200 authors: the reader is friends with half of them; modes
// and settings mixed so every rule runs.
void BM_BackendFeedPage10k(benchmark::State& state) {
    Json data = Json::object();
    QSet<QString> friendsOfMe;
    for (int a = 0; a < 200; a += 2) friendsOfMe.insert(QStringLiteral("a%1").arg(a));
    fenk::backend::MomentsBook::Env env;
    env.friends = [&](const QString& x, const QString& y) {
        return (x == "me" && friendsOfMe.contains(y)) || (y == "me" && friendsOfMe.contains(x));
    };
    env.friendIDs = [&](const QString& u) { return u == "me" ? QStringList(friendsOfMe.begin(), friendsOfMe.end()) : QStringList(); };
    env.blocks = [](const QString& o, const QString& x) { return o == "a4" && x == "me"; };
    env.userExists = [](const QString&) { return true; };
    env.ownMedia = [](const QString&) { return true; };
    env.now = [] { return qint64(1'700'000'000'000); };
    fenk::backend::Store store;  // in memory: the posts' table with it
    fenk::backend::MomentsBook book(data, store, env);
    const char* modes[] = {"public", "public", "include", "exclude", "private", "square"};
    for (int i = 0; i < 10'000; ++i) {
        const QString author = QStringLiteral("a%1").arg(i % 200);
        Json vis = {{"mode", modes[i % 6]}};
        if (i % 6 == 2) vis["users"] = {"me"};
        if (i % 6 == 3) vis["users"] = {"someone"};
        book.seedPost(author, {{"text", "post " + std::to_string(i)}, {"visibility", vis}},
                      1'600'000'000'000 + qint64(i) * 60'000);
    }
    data[fenk::backend::MomentsBook::kSettingsKind]["a6"] = {{"hideFrom", {"me"}}};
    data[fenk::backend::MomentsBook::kSettingsKind]["a8"] = {{"range", "3d"}};
    QString cursor;
    for (auto _ : state) {
        const auto page = book.feed("me", cursor, 20);
        const Json& next = page.body["next"];
        cursor = next.is_string() ? QString::fromStdString(next.get<std::string>()) : QString();
        benchmark::DoNotOptimize(page.body.size());
    }
}
BENCHMARK(BM_BackendFeedPage10k)->Unit(benchmark::kMillisecond);

}  // namespace
