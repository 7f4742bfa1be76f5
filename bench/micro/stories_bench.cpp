// What a user waits for with stories: a tap on a ring until the viewer has
// painted the first story (its picture already decoded in memory, or decoded
// from the downloaded JPEG file), and the stories store taking a feed reply
// of 500 friends with 3 stories each (read from its text, sort, publish).
#include "feed/story_feed_text.h"
#include "feed/story_records.h"
#include "feed/story_store.h"
#include "media/cached_image.h"
#include "ui/stories/story_viewer.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <functional>

namespace {

using fenk::Json;
using fenk::stories::Story;
using fenk::stories::StoryFeed;
using fenk::stories::StoryGroup;
using fenk::ui::stories::StoryViewer;
using fenk::ui::stories::ViewerEnv;

// One friend's three stories, the first with a colour filter and a caption.
StoryGroup threeStories(int user) {
    StoryGroup g;
    g.userID = QString("u%1").arg(user);
    for (int i = 0; i < 3; ++i) {
        Story s;
        s.id = QString("s%1_%2").arg(user).arg(i);
        s.owner = g.userID;
        s.media.url = "http://127.0.0.1:1/media/story/" + s.id + ".jpg";
        s.media.w = 1080;
        s.media.h = 1920;
        s.filter = i == 0 ? "warm" : "";
        s.at = 1'765'000'000'000 + i * 60'000;
        g.stories << s;
    }
    g.unseen = true;
    return g;
}

// A phone-sized story picture with some detail, written as a JPEG.
QImage storyPicture() {
    QImage img(1080, 1920, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) line[x] = qRgb((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255);
    }
    return img;
}

// From the tap (the viewer made over the ring's groups) to its first frame
// with the picture painted.
void tapToFirstStory(benchmark::State& state, ViewerEnv env) {
    QList<StoryGroup> groups;
    for (int i = 0; i < 20; ++i) groups << threeStories(i);
    for (auto _ : state) {
        StoryViewer viewer(env, groups, 3, std::nullopt);
        viewer.resize(420, 800);
        viewer.show();
        while (!viewer.ready()) QCoreApplication::processEvents();
        viewer.repaint();
        if (viewer.failed()) state.SkipWithError("the picture did not load");
    }
}

void BM_StoryTapToFirstPaintCached(benchmark::State& state) {
    const QImage picture = storyPicture();
    ViewerEnv env;
    env.me = "me";
    env.picture = [picture](QString) -> QCoro::Task<QImage> { co_return picture; };
    tapToFirstStory(state, env);
}
BENCHMARK(BM_StoryTapToFirstPaintCached)->Unit(benchmark::kMillisecond);

// Not yet in memory: the downloaded JPEG is decoded at full size, as the app's
// picture loader does after a fetch (the loopback fetch itself excluded).
void BM_StoryTapToFirstPaintUncached(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath("story.jpg");
    storyPicture().save(file, "JPEG", 85);
    ViewerEnv env;
    env.me = "me";
    env.picture = [file](QString) -> QCoro::Task<QImage> { co_return fenk::media::decodeFileAt(file, 1080); };
    tapToFirstStory(state, env);
}
BENCHMARK(BM_StoryTapToFirstPaintUncached)->Unit(benchmark::kMillisecond);

// The feed reply's text for 500 friends x 3 stories, as the back end sends it.
std::string feedReply() {
    Json friends = Json::array();
    for (int u = 0; u < 500; ++u) {
        Json stories = Json::array();
        for (const Story& s : threeStories(u).stories) {
            Json j = {{"id", s.id.toStdString()},
                      {"owner", s.owner.toStdString()},
                      {"media", {{"type", "img"}, {"url", s.media.url.toStdString()}, {"w", 1080}, {"h", 1920}}},
                      {"filter", s.filter.toStdString()},
                      {"visibility", {{"mode", "public"}}},
                      {"at", s.at},
                      {"expires", s.at + 86'400'000},
                      {"seen", u % 3 == 0}};
            stories.push_back(j);
        }
        friends.push_back({{"user", "u" + std::to_string(u)}, {"stories", stories}, {"latest", 1'765'000'120'000 + u}});
    }
    return Json{{"mine", Json::array()}, {"friends", friends}}.dump();
}

// The store's load as the app does it: the reply's text read in one pass,
// sorted and published.
void storeLoad(benchmark::State& state, std::function<StoryFeed(const std::string&)> read) {
    const std::string body = feedReply();
    fenk::stories::StoryStore store([&body, &read]() -> QCoro::Task<StoryFeed> { co_return read(body); });
    int changes = 0;
    QObject::connect(&store, &fenk::stories::StoryStore::changed, [&changes] { ++changes; });
    for (auto _ : state) {
        auto loading = store.load();
        benchmark::DoNotOptimize(store.feed().groups.size());
    }
    if (store.feed().groups.size() != 500) state.SkipWithError("not every group was kept");
    state.counters["changes"] = changes;
    state.counters["reply_kib"] = double(body.size()) / 1024.0;
}

void BM_StoryStoreLoad500x3(benchmark::State& state) {
    storeLoad(state, [](const std::string& body) {
        return fenk::stories::storyFeedFromText(QByteArray::fromRawData(body.data(), qsizetype(body.size())));
    });
}
BENCHMARK(BM_StoryStoreLoad500x3)->Unit(benchmark::kMillisecond);

// The earlier road, for comparison: a JSON tree of the whole reply, then read.
void BM_StoryStoreLoad500x3ThroughTree(benchmark::State& state) {
    storeLoad(state, [](const std::string& body) { return StoryFeed::fromJson(Json::parse(body)); });
}
BENCHMARK(BM_StoryStoreLoad500x3ThroughTree)->Unit(benchmark::kMillisecond);

// The share of the load above that is the JSON text's parse alone.
void BM_StoryFeedParseOnly500x3(benchmark::State& state) {
    const std::string body = feedReply();
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(body).size());
}
BENCHMARK(BM_StoryFeedParseOnly500x3)->Unit(benchmark::kMillisecond);

}  // namespace
