// The social stores over a real IM session, wired as the app wires them:
// an account switch drops every store's state, people are asked in batches,
// the change stream and the bounded post cache, stale badge answers, queued
// whole-record writes, notices, and the chat list's marks.
#include "social_fixture.h"

#include "im/channels/channel_messages.h"
#include "im/pipeline/notifier.h"

#include <QSignalSpy>

namespace fenk::test {
namespace {

using moments::MomentPost;


// Fills in alice's answers by raw path. The back end looks them up as each request comes in, so a
// test calls this before wired(), which starts the stores and connects. No other user gets an
// entry, so bob is answered with an empty object on every path.
void fillAlice(QHash<QString, QHash<QString, Json>>& replies) {
    auto& a = replies["alice"];
    // The year 2099 keeps this post newer than any seen marker the test could hold, which is what
    // turns the dot on.
    a["/biz/moments/badge"] = {{"unread", 2}, {"latest", {{"author", "u9"}, {"at", "2099-01-01T00:00:00Z"}}}};
    a["/biz/moments/inbox"] = {{"notes", {{{"id", "n1"}, {"actor", "u9"}, {"kind", "like"}}}}};
    a["/biz/moments/settings"] = {{"range", "3d"}, {"hideFrom", {"u7"}}};
    a["/biz/moments/tags"] = {{"tags", {{{"id", "t1"}, {"name", "Close"}, {"members", {"u9"}}}}}};
    a["/biz/pairs"] = {{"pairs", {{{"peer", "bob"}, {"kind", "couple"}, {"since", "2024-01-01"}}}}};
    a["/biz/streaks"] = {{"streaks", {{{"peer", "bob"}, {"count", 5}, {"expires", 9'000'000'000'000}}}}};
    a["/biz/circle"] = {{"groups", {{{"id", "main"}, {"name", ""}, {"chats", {"sg_g1"}}}}}};
}

// Fills each store for alice, switches to bob, and reads the same fields and hooks again. Bob's
// answers are empty, so anything still set after the switch must be left over from alice.
TEST_F(SocialTest, AccountSwitchDropsEveryStoresState) {
    fillAlice(replies);
    Im& im = wired({account("alice"), account("bob")});
    // The loads end in no fixed order, so one wait covers them all. Switching earlier would let a
    // store pass simply because it had never been filled.
    ASSERT_TRUE(waitUntil([&] {
        return moments->unread.get() == 2 && moments->latestActor.get() == QString("u9") &&
               moments->settings.get().range == "3d" && moments->tags.get().size() == 1 &&
               stores->pairs().isCouple("bob") && stores->streaks().badgeFor(QString("bob"));
    }));
    EXPECT_TRUE(moments->dot.get()) << "a friend's post newer than the seen marker";
    // The circle is asked for through the home hook, as the app's own screens would, and is
    // therefore awaited apart from the others.
    ui::HomeServices::I().loadCircle();
    ASSERT_TRUE(waitUntil([&] { return stores->circle().contains("sg_g1"); }));
    // No back-end answer puts a post in the cache here, so one is placed by hand; otherwise a
    // count of 0 after the switch would prove nothing.
    moments->remember({MomentPost::fromJson({{"id", "p1"}, {"author", "u9"}})});
    moments->markSeen(QDateTime::currentDateTimeUtc());
    // The marker's key ends in the user's id. That is why bob reads 0 later although alice's
    // marker is still stored.
    EXPECT_GT(prefs.getInt("moments.seen.alice"), 0);
    EXPECT_TRUE(ui::chats::hooks().isCouple("bob"));
    EXPECT_EQ(ui::chats::hooks().streakBadge("bob"), "🔥5");

    ASSERT_TRUE(await(im.switchAccount("bob")));
    // Lets bob's loads and anything still under way for alice finish, so the checks below also
    // catch a late answer written into the new account's state.
    drain();
    EXPECT_EQ(moments->boundUser(), QString("bob"));
    EXPECT_EQ(moments->unread.get(), 0);
    EXPECT_FALSE(moments->dot.get());
    EXPECT_EQ(moments->latestActor.get(), std::nullopt);
    EXPECT_EQ(moments->settings.get(), moments::MomentSettings::defaults());
    EXPECT_TRUE(moments->tags.get().isEmpty());
    EXPECT_EQ(moments->cachedCount(), 0);
    EXPECT_EQ(moments->seenMarker(), 0) << "bob's own marker";
    EXPECT_TRUE(stores->pairs().status().isEmpty());
    EXPECT_TRUE(stores->streaks().streaks().isEmpty());
    EXPECT_FALSE(stores->circle().contains("sg_g1"));
    // The chat list's hooks are tested as well as the stores: the same two calls answered true and
    // "🔥5" before the switch, so they must read the current state and not a copy.
    EXPECT_FALSE(ui::chats::hooks().isCouple("bob"));
    EXPECT_EQ(ui::chats::hooks().streakBadge("bob"), "");
}

// Counts the core's user look-ups to show three rules: requests made in one turn are merged, a
// known id is not asked for again, and a failed id may be.
TEST_F(SocialTest, PeopleAreAskedInOneBatchOncePerAccount) {
    wired({account("alice")});
    // u6 exists but has an empty nickname. This separates a person known to have no name, who
    // reads as "", from an unknown one, who gets the general label.
    stub().seed({{"users", {{{"userID", "u5"}, {"nickname", "Five"}}, {{"userID", "u6"}, {"nickname", ""}},
                            {{"userID", "u7"}, {"nickname", "Seven"}, {"faceURL", "http://f/7.png"}}}}});
    const int before = callCount("get_users_info");
    const int tick = moments->peopleTick.get();
    // The user's own id and the empty id are left out of the request, and u6, wanted by both
    // calls, is sent once: six entries become u5, u6, u7.
    moments->ensurePeople({"u5", "u6", "alice", ""});
    moments->ensurePeople({"u6", "u7"});  // in the same turn: one request for all
    ASSERT_TRUE(waitUntil([&] { return moments->peopleTick.get() > tick; }));
    // The tick moves with the first answer; settling gives a wrongly split second request time to
    // show up in the count.
    settle();
    const auto calls = stub().calls("get_users_info");
    ASSERT_EQ(int(calls.size()), before + 1);
    // The id list may be recorded as a JSON array or as text holding one, so both forms are
    // brought to an array before the comparison.
    Json asked = calls.back()["args"]["userIDList"];
    if (asked.is_string()) asked = Json::parse(asked.get<std::string>());
    EXPECT_EQ(asked, Json::parse(R"(["u5","u6","u7"])"));
    EXPECT_EQ(moments->nameOf("u5"), "Five");
    EXPECT_EQ(moments->nameOf("u6"), "") << "known, without a name";
    EXPECT_EQ(moments->faceOf("u7"), "http://f/7.png");
    EXPECT_EQ(moments->nameOf("nobody"), i18n::t("app.im.moments.user"));
    EXPECT_EQ(moments->nameOf(""), "");
    moments->ensurePeople({"u5", "u6", "u7"});
    settle();
    EXPECT_EQ(int(stub().calls("get_users_info").size()), before + 1) << "each id at most once";

    // A failed request lets its ids be asked again.
    stub().script("get_users_info", {{"errCode", 10002}, {"errMsg", "down"}});
    moments->ensurePeople({"u8"});
    // Waits for the failing request to be sent; the drain after it lets the failure be handled.
    // Asking again before that would find u8 still under way and would not test the retry.
    ASSERT_TRUE(waitUntil([&] { return int(stub().calls("get_users_info").size()) == before + 2; }));
    drain();
    moments->ensurePeople({"u8"});
    EXPECT_TRUE(waitUntil([&] { return int(stub().calls("get_users_info").size()) == before + 3; }));
}

// Shows that a change is both announced and cached, then fills the cache to its exact limit to see
// which post is dropped.
TEST_F(SocialTest, ChangeStreamAndTheBoundedPostCache) {
    wired({account("alice")});
    QSignalSpy spy(moments.get(), &moments::Moments::changes);
    const MomentPost p = MomentPost::fromJson({{"id", "p1"}, {"author", "alice"}, {"text", "v2"}});
    // A post given with the id is stored and announced; an empty optional stands for a deletion
    // and is announced too, though "gone" was never cached.
    moments->changed("p1", p);
    moments->changed("gone", std::nullopt);
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0][1].value<std::optional<MomentPost>>(), std::optional(p));
    EXPECT_EQ(spy[1][0].toString(), "gone") << "a deletion is announced even when not cached";
    EXPECT_EQ(moments->cached("p1"), std::optional(p));

    QList<MomentPost> many;
    // p1 is already cached, so adding one post fewer than the limit fills the cache exactly and
    // drops nothing yet.
    for (int i = 0; i < moments::Moments::kMaxCachedPosts - 1; ++i)
        many << MomentPost::fromJson({{"id", "m" + std::to_string(i)}, {"authorName", "Stranger"}, {"author", "s1"}});
    moments->remember(many);
    // This read matters as more than a check: p1 went in before all the m posts and would be the
    // next to go. Reading it makes m0 the oldest, so "last" pushes out m0.
    EXPECT_TRUE(moments->cached("p1")) << "touched: the newest use";
    moments->remember({MomentPost::fromJson({{"id", "last"}})});
    EXPECT_EQ(moments->cachedCount(), moments::Moments::kMaxCachedPosts);
    EXPECT_FALSE(moments->cached("m0")) << "the least recently used post went";
    EXPECT_TRUE(moments->cached("p1"));
    EXPECT_EQ(moments->nameOf("s1"), "Stranger") << "public posts name their strangers";
}

// Builds a second store whose first badge request is slow and whose second is instant, so the
// answers arrive in the opposite order to the requests.
TEST_F(SocialTest, AnOvertakenBadgeAnswerIsDropped) {
    replies["alice"]["/biz/moments/badge"] = {{"unread", 1}};
    Im& im = wired({account("alice")});
    drain();
    // A slow first answer (5 unread) that a second refresh (1 unread) overtakes.
    moments::MomentsApi api = moments::MomentsApi::over(im);
    int asked = 0;
    // The first call waits on the fake clock and cannot answer until the test advances it by 1000
    // ms; the second answers at once. The counter also shows that both requests were really sent.
    api.badge = [&asked]() -> QCoro::Task<Json> {
        if (++asked == 1) {
            co_await Clock::I().delay(1000);
            co_return Json{{"unread", 5}};
        }
        co_return Json{{"unread", 1}};
    };
    moments::Moments store(im, api, prefs);
    store.start();
    // start() has already sent the slow request, so this refresh is the second one.
    im_async::spawn(store.refreshBadge());
    // The newer answer must be in place before the clock moves; otherwise the older one would not
    // be arriving late.
    ASSERT_TRUE(waitUntil([&] { return asked == 2 && store.unread.get() == 1; }));
    clock.clock.advance(1000);
    drain();
    EXPECT_EQ(store.unread.get(), 1) << "the older answer never overwrites the newer";
}

// Each write sends the whole record, so two edits built on the same starting record would undo
// each other. The test starts two at once for settings, tags and circle groups, and reads what the
// second write carried.
TEST_F(SocialTest, QuickSettingsAndTagEditsAreQueuedAndKeepEachOther) {
    replies["alice"]["/biz/moments/settings"] = {{"range", "1m"}};
    wired({account("alice")});
    ASSERT_TRUE(waitUntil([&] { return moments->settings.get().range == "1m"; }));
    // Two edits started before either is answered: each builds on the other's result.
    im_async::spawn(moments->updateSettings([](const moments::MomentSettings& s) {
        // Builds on the settings handed in, not on moments->settings, which may still hold the
        // state from before the first edit.
        return s.copyWith({.hideFrom = s.hideFrom + QStringList{"u2"}});
    }));
    im_async::spawn(moments->updateSettings([](const moments::MomentSettings& s) {
        return s.copyWith({.hideThem = s.hideThem + QStringList{"u3"}});
    }));
    ASSERT_TRUE(waitUntil([&] { return puts.size() == 2; }));
    drain();
    EXPECT_EQ(puts[1]["hideFrom"], Json::parse(R"(["u2"])")) << "the second write kept the first one's change";
    EXPECT_EQ(puts[1]["hideThem"], Json::parse(R"(["u3"])"));
    EXPECT_EQ(puts[1]["range"], "1m");
    EXPECT_EQ(moments->settings.get().hideFrom, QStringList{"u2"});

    // Empties the log so that index 1 again means the second write of the pair.
    puts.clear();
    for (const char* id : {"t1", "t2"})
        im_async::spawn(moments->updateTags([id](QList<moments::MomentTag> tags) {
            tags << moments::MomentTag{id, id, {}};
            return tags;
        }));
    ASSERT_TRUE(waitUntil([&] { return puts.size() == 2; }));
    drain();
    // Alice has no tags answer, so the list starts empty: the first write carries t1 and the
    // second t1 and t2.
    EXPECT_EQ(puts[1]["tags"].size(), 2u);
    EXPECT_EQ(moments->tags.get().size(), 2);

    // The circle's whole-list changes queue the same way.
    await(stores->circle().load("alice"));
    puts.clear();
    // The store and the name are passed as parameters, not captured. A coroutine keeps its
    // parameters in its own frame, while captures live in the lambda object, which is gone after
    // this statement although the coroutine may still be suspended.
    for (const char* name : {"A", "B"})
        im_async::spawn([](circle::CircleStore& c, QString n) -> QCoro::Task<> {
            QCoro::Task<QString> adding = c.addGroup(std::move(n));
            co_await std::move(adding);
        }(stores->circle(), name));
    ASSERT_TRUE(waitUntil([&] { return puts.size() == 2; }));
    drain();
    EXPECT_EQ(puts[1]["groups"].size(), 2u);
    EXPECT_EQ(stores->circle().groups.get().size(), 2);
}

// Feeds raw notices to the session and counts the requests that follow. Each count is taken just
// before its step, since connecting has already made loads of its own.
TEST_F(SocialTest, NoticesReachTheStores) {
    Im& im = wired({account("alice")});
    drain();
    const int badges = hitCount("GET /biz/moments/badge");
    // The key sits in JSON text held inside the "detail" string, while the pairs notice below has
    // it at the top level; both shapes must be understood.
    im.dispatchNotice(R"({"detail":"{\"key\":\"tavro.moments\",\"data\":{\"kind\":\"like\"}}"})");
    drain();
    EXPECT_EQ(hitCount("GET /biz/moments/badge"), badges + 1) << "exactly one refresh per notice";
    im.dispatchNotice(R"({"detail":"{\"key\":\"tavro.moments\",\"data\":{\"kind\":\"story\"}}"})");
    drain();
    EXPECT_EQ(hitCount("GET /biz/moments/badge"), badges + 1) << "a friend's new story is no interaction";
    const int pairsLoads = hitCount("GET /biz/pairs");
    im.dispatchNotice(R"({"key":"tavro.pairs"})");
    drain();
    EXPECT_EQ(hitCount("GET /biz/pairs"), pairsLoads + 1);
    const int streakLoads = hitCount("GET /biz/streaks");
    clock.clock.advance(streaks::Streaks::kRefreshMs);
    drain();
    EXPECT_EQ(hitCount("GET /biz/streaks"), streakLoads + 1) << "the streaks refresh every 300 s";
    // A couple tip in a chat reloads the pairs and reads as its service line.
    const Json tip = {{"contentType", 110}, {"sendID", "bob"}, {"senderNickname", "Bob"},
                      {"customElem", {{"data", R"({"type":"fenk.couple","op":"invite","since":"2024-01-01"})"}}}};
    EXPECT_TRUE(kinds::hookIsCoupleTip(tip));
    // The reader is alice and the sender bob, so the invitation is worded as coming from the other
    // side, with the sender's nickname and the date from the tip's data.
    EXPECT_EQ(kinds::hookCoupleTipText(tip, QString("alice"), std::nullopt),
              i18n::t("couple.tip.inviteOther", {{"name", "Bob"}, {"date", "2024-01-01"}}));
}

// The notifier tells a channel's post from a group message through the
// channel book, as the chat list does.
TEST_F(SocialTest, TheNotifierAsksTheChannelBook) {
    // The ports belong to the shared notifier and were set while the stores were wired, so the
    // test asks them directly and needs no message to arrive.
    wired({account("alice")});
    drain();
    NotifierPorts& ports = Notifier::I().ports;
    ASSERT_TRUE(ports.ensureChannel);
    EXPECT_FALSE(ports.isChannel("ch1"));
    // The mark is read from the JSON text in the group's "ex" field; once noted, the same port
    // answers differently for ch1 without any request by the test.
    book->note(Json{{"groupID", "ch1"}, {"ex", R"({"channel":true})"}});
    EXPECT_TRUE(ports.isChannel("ch1"));
    EXPECT_FALSE(ports.isChannel("g2"));
    await(ports.ensureChannel("g2"));
    EXPECT_FALSE(ports.isChannel("g2")) << "an unknown group is looked up and stays a group";
}

// Checks the unread sum of the Us space, which needs both stores: the pairs tell which single
// chats belong to it and the circle tells which groups do.
TEST_F(SocialTest, UsMembershipAnswersFollowTheCircleAndPairs) {
    fillAlice(replies);
    wired({account("alice")});
    ui::HomeServices::I().loadCircle();
    ASSERT_TRUE(waitUntil([&] { return stores->circle().contains("sg_g1") && stores->pairs().isCouple("bob"); }));
    // Makes a conversation with just the fields the sum needs; a group gets an empty user id.
    const auto conv = [](const char* id, int type, const char* user, qint64 unread) {
        return imsdk::ImConversation(
            Json{{"conversationID", id}, {"conversationType", type}, {"userID", user}, {"unreadCount", unread}});
    };
    const std::vector<imsdk::ImConversation> all = {conv("si_alice_bob", 1, "bob", 2), conv("sg_g1", 3, "", 3),
                                                    conv("si_alice_carol", 1, "carol", 4)};
    // 2 from bob, the couple, plus 3 from the circle's group; carol's 4 stay out because she is in
    // neither store.
    EXPECT_EQ(ui::HomeServices::I().usUnread(all), 5);
}

}  // namespace
}  // namespace fenk::test
