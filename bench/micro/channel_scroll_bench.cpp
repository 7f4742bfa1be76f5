// A channel of 5,000 posts, each with its tail (views, comment entry, the
// latest comments with their reaction chips, the post's reactions), scrolled
// from the newest to the oldest 90 px a frame as a user drags it: pages of
// older posts are asked for and built into the list inside the frames, and
// each pause of the drag (every tenth frame) runs the sweep that reports
// views and asks counters of the posts on screen, whose answers are drawn in
// the frames that follow. The counters come from a loopback server in this
// process, so their answers' cost lands inside the frames too.
#include "chat_world.h"

#include "api/origin.h"
#include "backend/test_server.h"
#include "engine/app_lifecycle.h"
#include "ui/chat/channel/channel_posts.h"

namespace {

using namespace fenk::bench_chat;

constexpr int kChannelPosts = 5'000;

fenk::Json channelPost(int n) {
    fenk::Json m = historyMessage(n, "bob");
    m["clientMsgID"] = "cp" + std::to_string(n);
    m["groupID"] = "c9";
    m["recvID"] = "";
    m["sessionType"] = 3;
    // Pictures and quotes as the chat history has them; posts are texts or pictures.
    if (m.value("contentType", 0) == 114) {
        m["contentType"] = 101;
        m["textElem"] = {{"content", bodyOf(n)}};
        m.erase("quoteElem");
    }
    return m;
}

fenk::Json statOf(int seq) {
    fenk::Json latest = fenk::Json::array();
    for (int k = 0; k < 2; ++k)
        latest.push_back({{"id", std::to_string(seq) + "." + std::to_string(k + 1)},
                          {"name", k ? "Carol" : "Dan"},
                          {"text", bodyOf(seq + k)},
                          {"reactions", {{"👍", (seq + k) % 4}, {"🔥", k}}},
                          {"mine", ""}});
    return {{"views", seq * 3},
            {"comments", 2 + seq % 40},
            {"reactions", {{"👍", seq % 9}, {"❤️", seq % 5}, {"🎉", seq % 3}}},
            {"mine", seq % 4 == 0 ? "👍" : ""},
            {"latest", latest}};
}

// The channel's back-end routes the chat uses while scrolling.
struct ChannelServer {
    fenk::backend::TestServer server;
    int statsAsked = 0;
    ChannelServer() {
        fenk::api::Origin::set(server.origin());
        server.replyJson("GET", "/biz/channels/c9",
                         {{"convertedSeq", 0}, {"role", 20}, {"comments", true}, {"sign", true}, {"commentFold", false}});
        server.on("GET", "/biz/channels/c9/stats", [this](const fenk::backend::HttpRequest& r) {
            ++statsAsked;
            fenk::Json stats = fenk::Json::object();
            for (const QString& s : r.queryValue("seqs").split(',', Qt::SkipEmptyParts))
                stats[s.toStdString()] = statOf(s.toInt());
            return fenk::backend::HttpReply::json({{"stats", stats}});
        });
        server.replyJson("POST", "/biz/channels/c9/views", fenk::Json::object());
        // What the chat asks besides the channel's own routes, answered empty
        // as a back end with nothing stored for them would.
        server.replyJson("GET", "/biz/me/prefs", fenk::Json::object());
        server.replyJson("GET", "/biz/msgs/scheduled", {{"scheduled", fenk::Json::array()}});
        server.replyJson("POST", "/biz/msgs/pins/query", fenk::Json::object());
        server.replyJson("POST", "/biz/msgs/reactions/query", fenk::Json::object());
        server.replyJson("POST", "/biz/msgs/edits", {{"edits", fenk::Json::object()}});
        server.replyJson("POST", "/biz/msgs/read", fenk::Json::object());
        server.replyJson("POST", "/biz/msgs/read-counts", fenk::Json::object());
        server.replyJson("GET", "/biz/link/preview", fenk::Json::object(), 404);
    }
    // The benchmarks after this one find neither the origin nor the window state it set.
    ~ChannelServer() {
        fenk::api::Origin::reset();
        fenk::AppLifecycle::I().overrideState(std::nullopt);
    }
};

// The channel, its members and posts, seeded into the world's core once.
bool seedChannel(ChatWorld& w) {
    static const bool seeded = [&w] {
        fenk::Json members = fenk::Json::array({fenk::Json{{"userID", "bob"}, {"nickname", "Bob"}, {"roleLevel", 100}},
                                                fenk::Json{{"userID", "alice"}, {"nickname", "Alice"}, {"roleLevel", 20}}});
        fenk::Json group = {{"groupID", "c9"}, {"groupName", "Trail news"}, {"status", 0},
                            {"ex", R"({"channel":true})"}, {"members", members}};
        fenk::Json posts = fenk::Json::array();
        for (int n = 1; n <= kChannelPosts; ++n) posts.push_back(channelPost(n));
        const bool ok = w.stub->seed({{"groups", {group}}, {"messages", posts}}).empty();
        w.stub->waitIdle();
        return ok;
    }();
    return seeded;
}

void BM_ChannelScroll5000Posts(benchmark::State& state) {
    ChatWorld& w = chatWorld();
    if (!w.ok || !seedChannel(w)) return state.SkipWithError("stand-in core not available");
    ChannelServer backEnd;
    // The window is in front: sweeps and counters run only then.
    fenk::AppLifecycle::I().overrideState(fenk::AppLifecycleState::Resumed);
    auto host = w.host();
    const ImConversation channel(fenk::Json{{"conversationID", "sg_c9"}, {"conversationType", 3},
                                            {"groupID", "c9"}, {"showName", "Trail news"}});
    auto* page = new ChatPage(*w.im, w.send->outbox(), channel, host.get());
    page->resize(host->size());
    page->show();
    if (!ChatWorld::pumpUntilWithin([&] { return !page->listState().firstLoad; }, 60'000))
        return state.SkipWithError("the chat's first page never came");
    auto* posts = fenk::ui::chat::channel::ChannelPosts::of(page);
    if (!posts) return state.SkipWithError("the chat has no channel side");
    if (!ChatWorld::pumpUntilWithin([&] { return posts->channel().has_value(); }, 60'000))
        return state.SkipWithError("the chat never loaded the channel's settings");
    auto* list = page->list();
    FrameTimes frames, pagingFrames;
    for (auto _ : state) {
        int frame = 0;
        while (!(page->listState().noMore && list->offset() >= list->maxOffset())) {
            const size_t before = page->messages().size();
            FrameTimes one;
            one.time([&] {
                list->setOffset(list->offset() + 90);
                QCoreApplication::processEvents();
                if (++frame % 10 == 0) posts->_sweepNow();
                list->viewport()->repaint();
            });
            frames.wall.push_back(one.wall.back());
            frames.cpu.push_back(one.cpu.back());
            if (page->messages().size() != before) pagingFrames.wall.push_back(one.wall.back());
            // At the oldest loaded end the next page is still on its way:
            // waited for outside the frames (the spinner row shows meanwhile).
            if (list->offset() >= list->maxOffset() && !page->listState().noMore) {
                if (page->listState().loading)
                    ChatWorld::pumpUntil([&] { return !page->listState().loading; });
                else
                    w.run(ChatPagePeer::loadOlder(page));
            }
        }
    }
    frames.report(state);
    state.counters["loaded"] = double(page->messages().size());
    state.counters["paging_frames"] = double(pagingFrames.wall.size());
    state.counters["paging_p99_ms"] = FrameTimes::at(pagingFrames.wall, 0.99);
    state.counters["posts_with_counters"] = double(posts->postStats().size());
    state.counters["stats_requests"] = double(backEnd.statsAsked);
    delete page;
}
BENCHMARK(BM_ChannelScroll5000Posts)->Iterations(1)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_ChannelScroll5000Posts", "p99_ms", 6, "channel scroll 5,000 posts, p99 frame");
FENK_GOAL_AT_MOST("BM_ChannelScroll5000Posts", "max_ms", 16, "channel scroll 5,000 posts, max frame");

}  // namespace
