// The linked core as a full client: groups, friends, files, server deletes,
// names and typing reach the other users' cores through the local back end.
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include "relay_world.h"

namespace fenk::test {
namespace {

using LinkedCore = RelayWorld;

// Group and friend listener codes of the core.
enum : int {
    kJoinedGroupAdded = 5,
    kJoinedGroupDeleted = 6,
    kMemberAdded = 7,
    kMemberDeleted = 8,
    kGroupDismissed = 12,
    kFriendRequestAdded = 16,
    kFriendRequestAccepted = 18,
    kFriendAdded = 20,
    // Arrives on the "conversation" listener, unlike the codes above.
    kInputStatusChanged = 55,
};

// Returns the oldest match in the log, so later events with the same code are not seen through
// this function.
std::optional<PJson> eventData(CorePeer& p, const std::string& listener, int code) {
    for (const auto& e : p.events(listener))
        if (e.code == code) return PJson::parse(e.data, nullptr, false);
    return std::nullopt;
}

// The log is not cleared while a peer lives, so an event raised before this call satisfies it at
// once.
bool waitEvent(CorePeer& p, const std::string& listener, int code) {
    return waitUntil([&] { return eventData(p, listener, code).has_value(); });
}

// The first event of a code about one group (the sync raises others first).
std::optional<PJson> groupEvent(CorePeer& p, int code, const std::string& groupID) {
    for (const auto& e : p.events("group"))
        if (e.code == code)
            if (PJson d = PJson::parse(e.data, nullptr, false); d.value("groupID", "") == groupID)
                return d;
    return std::nullopt;
}

// Counts by group id, so messages from other chats do not disturb the totals.
size_t groupTexts(CorePeer& p, const std::string& groupID) {
    size_t n = 0;
    for (const PJson& m : p.received()) n += m.value("groupID", "") == groupID;
    return n;
}

// The HTTP status is not looked at: a failed request shows up as bytes that differ from what the
// caller expects.
QByteArray download(const QString& url) {
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url)));
    waitUntil([&] { return reply->isFinished(); }, 60'000);
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    return bytes;
}

// Takes one group from creation to dismissal, each step building on the membership the previous
// one left. The answer to a call speaks for the caller's core only, so effects on the other users
// are polled for.
TEST_F(LinkedCore, GroupLifeReachesEveryMemberAndTheServerGatesDelivery) {
    auto a = alice();
    auto b = bob();
    auto c = carol();
    // With this verification setting, Carol's join below takes effect without anyone accepting it.
    const PJson request = {{"groupInfo", {{"groupName", "Trio"}, {"needVerification", 2}}},
                           {"memberUserIDs", {kBob}}};
    const PeerAnswer created = a->call("create_group", request.dump().c_str());
    ASSERT_EQ(created.errCode, 0) << created.errMsg;
    const std::string g = created.json()["groupID"];
    // Must succeed before the name is read below, which dereferences the optional.
    ASSERT_TRUE(waitUntil([&] { return groupEvent(*b, kJoinedGroupAdded, g).has_value(); }))
        << "bob hears of the new group";
    EXPECT_EQ(groupEvent(*b, kJoinedGroupAdded, g)->value("groupName", ""), "Trio");

    // Carol's core has never seen the group: joining by id goes to the server.
    ASSERT_EQ(c->call("join_group", g.c_str(), "let me in", 3, "").errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return groupEvent(*c, kJoinedGroupAdded, g).has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return groupEvent(*a, kMemberAdded, g).has_value(); }));
    // groupEvent gives the first such event for this group, so this also shows that Alice was not
    // told of Bob, a member from the start, in the same way.
    EXPECT_EQ(groupEvent(*a, kMemberAdded, g)->value("userID", ""), kCarol);

    ASSERT_EQ(a->wait(a->sendText("", g, "hello all")).errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return groupTexts(*b, g) == 1 && groupTexts(*c, g) == 1; }));

    // Bob tries first, while Carol is still a member, so the refusal is about his role. The same
    // call from the owner then succeeds.
    EXPECT_EQ(b->call("kick_group_member", g.c_str(), "", PJson({kCarol}).dump().c_str()).errCode,
              1505)
        << "a plain member removes nobody";
    ASSERT_EQ(a->call("kick_group_member", g.c_str(), "", PJson({kCarol}).dump().c_str()).errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return groupEvent(*c, kJoinedGroupDeleted, g).has_value(); }));
    ASSERT_EQ(a->wait(a->sendText("", g, "without carol")).errCode, 0);
    // Bob's second text shows that the message went out to the group. Only after that does Carol's
    // count, still 1 from "hello all", say something about delivery.
    ASSERT_TRUE(waitUntil([&] { return groupTexts(*b, g) == 2; }));
    EXPECT_EQ(c->wait(c->sendText("", g, "still here?")).errCode, 1503);
    EXPECT_EQ(groupTexts(*c, g), 1u) << "a removed member gets nothing more";

    EXPECT_EQ(a->call("quit_group", g.c_str()).errCode, 1505) << "the owner cannot just leave";
    ASSERT_EQ(b->call("quit_group", g.c_str()).errCode, 0);
    // Looks through all the events instead of using groupEvent, which stops at the first match:
    // Carol's removal may have raised the same code earlier.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& e : a->events("group"))
            if (e.code == kMemberDeleted && PJson::parse(e.data).value("userID", "") == kBob)
                return true;
        return false;
    }));
    EXPECT_TRUE(waitUntil([&] { return groupEvent(*b, kJoinedGroupDeleted, g).has_value(); }));

    ASSERT_EQ(a->call("dismiss_group", g.c_str()).errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return groupEvent(*a, kGroupDismissed, g).has_value(); }));
    EXPECT_EQ(b->call("join_group", g.c_str(), "", 3, "").errCode, 1504) << "dismissed";
    const PJson joined = a->call("get_joined_group_list").json();
    // Checks only that this group is gone; other groups may remain in the list.
    for (const PJson& group : joined) EXPECT_NE(group["groupID"], g);
}

// The group's conversation under its name, as a member's core lists it.
std::optional<std::string> groupChatName(CorePeer& p, const std::string& groupID) {
    const PJson list = p.conversations().json();
    // An answer that is no list, such as the empty one after a timeout, counts as "not there yet",
    // so callers can keep polling.
    if (!list.is_array()) return std::nullopt;
    for (const PJson& c : list)
        if (c.value("conversationID", "") == "sg_" + groupID) return c.value("showName", "");
    return std::nullopt;
}

// No message is sent anywhere in this test, so a listed chat can only come from membership.
TEST_F(LinkedCore, MembersAddedToAGroupListItsChatByNameBeforeAnyMessage) {
    auto a = alice();
    auto b = bob();
    auto c = carol();
    const PJson request = {{"groupInfo", {{"groupName", "Trio"}, {"needVerification", 2}}},
                           {"memberUserIDs", {kBob}}};
    const PeerAnswer created = a->call("create_group", request.dump().c_str());
    ASSERT_EQ(created.errCode, 0) << created.errMsg;
    const std::string g = created.json()["groupID"];
    // Checked without polling: the creator's list must already hold the chat when create_group has
    // answered. The other members hear of it later and are waited for.
    EXPECT_EQ(groupChatName(*a, g), std::optional<std::string>("Trio")) << "the creator's list";
    ASSERT_TRUE(waitUntil([&] { return groupChatName(*b, g).has_value(); }))
        << "an added member lists the group at once";
    EXPECT_EQ(groupChatName(*b, g), std::optional<std::string>("Trio"));

    ASSERT_EQ(a->call("invite_user_to_group", g.c_str(), "", PJson({kCarol}).dump().c_str()).errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return groupChatName(*c, g).has_value(); }));
    EXPECT_EQ(groupChatName(*c, g), std::optional<std::string>("Trio"));

    const PJson rename = {{"groupID", g}, {"groupName", "Quartet"}};
    ASSERT_EQ(a->call("set_group_info", rename.dump().c_str()).errCode, 0);
    // Waits for the new name itself, because Carol already lists the chat as "Trio" and a check
    // for presence would pass at once.
    EXPECT_TRUE(waitUntil([&] { return groupChatName(*c, g) == std::optional<std::string>("Quartet"); }))
        << "a new name reaches the members' lists";
}

TEST_F(LinkedCore, FriendAnswerReachesTheRequesterAndABlacklistRefusesMessages) {
    auto a = alice();
    auto b = bob();
    ASSERT_EQ(a->addFriend(kBob, "hi Bob").errCode, 0);
    ASSERT_TRUE(waitEvent(*b, "friend", kFriendRequestAdded));
    const PJson accept = {{"toUserID", kAlice}, {"handleMsg", "sure"}};
    ASSERT_EQ(b->call("accept_friend_application", accept.dump().c_str()).errCode, 0);
    ASSERT_TRUE(waitEvent(*a, "friend", kFriendRequestAccepted)) << "the requester is told";
    ASSERT_TRUE(waitEvent(*a, "friend", kFriendAdded));
    // The event on Alice's side describes the new friend, not Alice.
    EXPECT_EQ(eventData(*a, "friend", kFriendAdded)->value("nickname", ""), "Bob");
    const PJson friends = a->call("get_friend_list", 0).json();
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0]["friendUserID"], kBob);
    // Answering again: nothing open any more.
    EXPECT_EQ(b->call("accept_friend_application", accept.dump().c_str()).errCode, 1504);

    // Numbered by the server first, so a local number would sort among them.
    for (const char* t : {"one", "two", "three"})
        ASSERT_EQ(a->wait(a->sendText(kBob, "", t)).errCode, 0);
    // All three must have arrived before the block, so that the count of 4 further down can only
    // be reached by the message sent after it is lifted.
    ASSERT_TRUE(waitUntil([&] { return b->receivedCount() == 3; }));
    ASSERT_EQ(b->call("add_black", kAlice, "").errCode, 0);
    EXPECT_EQ(a->wait(a->sendText(kBob, "", "are you there?")).errCode, 1506);
    // The refused message stays in the sender's chat, newest, marked failed.
    const PJson page = {{"conversationID", kAliceBob}, {"count", 2}};
    const PJson history = a->call("get_advanced_history_message_list", page.dump().c_str()).json();
    ASSERT_EQ(history["messageList"].size(), 2u) << history.dump();
    const PJson newest = history["messageList"].back();
    EXPECT_EQ(newest["textElem"]["content"], "are you there?");
    EXPECT_EQ(newest["status"], 3);
    ASSERT_EQ(b->call("remove_black", kAlice).errCode, 0);
    ASSERT_EQ(a->wait(a->sendText(kBob, "", "now?")).errCode, 0);
    // Four and not five: the refused message is not delivered afterwards. Index 3 is therefore
    // "now?".
    ASSERT_TRUE(waitUntil([&] { return b->receivedCount() == 4; }));
    EXPECT_EQ(b->received()[3]["textElem"]["content"], "now?");
}

TEST_F(LinkedCore, PictureAndLargeFileUploadWithProgressAndDownloadIntact) {
    auto a = alice();
    auto b = bob();
    QTemporaryFile png(QDir::tempPath() + "/pic-XXXXXX.png"), big;
    ASSERT_TRUE(png.open() && big.open());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(&png, "PNG"));
    // The core opens the file by its path, so what is still buffered in this handle must be
    // written out first. The same goes for the large file below.
    png.flush();
    QByteArray bytes(5 * 1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same content on each run. 5 MiB is 5,242,880 bytes, or exactly
    // 1,310,720 four-byte numbers, so no byte stays uninitialised.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    big.write(bytes);
    big.flush();

    const PJson picture = PJson::parse(
        a->callSync("create_image_message_from_full_path", png.fileName().toUtf8().constData()));
    // The test passes only a path, so the size in pixels must have been read from the file by the
    // core.
    EXPECT_EQ(picture["pictureElem"]["sourcePicture"]["width"], 40);
    EXPECT_EQ(picture["pictureElem"]["sourcePicture"]["height"], 30);
    EXPECT_EQ(picture["pictureElem"]["sourcePicture"]["size"], png.size());
    const PJson file = PJson::parse(a->callSync("create_file_message_from_full_path",
                                                big.fileName().toUtf8().constData(), "data.bin"));
    EXPECT_EQ(file["fileElem"]["fileSize"], bytes.size());

    // Both sends are started before either is waited for, so the two uploads may overlap.
    const std::string picOp = a->send(picture.dump(), kBob, "");
    const std::string fileOp = a->send(file.dump(), kBob, "");
    ASSERT_EQ(a->wait(picOp, 60'000).errCode, 0);
    const PeerAnswer fileSent = a->wait(fileOp, 60'000);
    ASSERT_EQ(fileSent.errCode, 0) << fileSent.errMsg;
    const std::vector<int> steps = a->progress(fileOp);
    ASSERT_FALSE(steps.empty()) << "the upload reports its progress";
    // Sorted with no equal neighbours means strictly increasing: 10, 20, 20 is sorted but fails
    // the second check.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()) &&
                std::adjacent_find(steps.begin(), steps.end()) == steps.end())
        << "increasing";
    // A report of 100 is recorded as the answer by the send callback, so it does not appear among
    // the steps.
    EXPECT_LT(steps.back(), 100);

    ASSERT_TRUE(waitUntil([&] { return b->receivedCount() == 2; }));
    // The checks below take the picture, sent first, as the first message received.
    const auto got = b->received();
    const std::string picURL = got[0]["pictureElem"]["sourcePicture"]["url"];
    const std::string fileURL = got[1]["fileElem"]["sourceUrl"];
    ASSERT_FALSE(picURL.empty() || fileURL.empty());
    EXPECT_EQ(got[1]["fileElem"]["fileName"], "data.bin");
    // Writing left the position at the end of the file, where readAll would return nothing.
    png.seek(0);
    EXPECT_EQ(download(QString::fromStdString(picURL)), png.readAll());
    EXPECT_EQ(download(QString::fromStdString(fileURL)), bytes) << "the same bytes";
}

// Deletes one of two messages as Alice, then reads the chat with empty stores as both users, so
// that the histories must come from the server.
TEST_F(LinkedCore, ServerDeleteIsForTheCallerOnly) {
    auto a = alice();
    auto b = bob();
    // The answer is kept because its data holds the clientMsgID needed for the delete.
    const PeerAnswer first = a->wait(a->sendText(kBob, "", "regrettable"));
    ASSERT_EQ(first.errCode, 0);
    ASSERT_EQ(a->wait(a->sendText(kBob, "", "fine")).errCode, 0);
    ASSERT_TRUE(waitUntil([&] { return b->receivedCount() == 2; }));
    const std::string id = first.json()["clientMsgID"];
    ASSERT_EQ(a->call("delete_message", kAliceBob, id.c_str()).errCode, 0);
    // This peer must end before a new one takes slot 0: peers in one slot share library and log,
    // and a destructor running later would reset the new peer's core.
    a.reset();

    // Alice on a fresh device (an empty store): the server no longer gives it to her.
    QTemporaryDir fresh;
    CorePeer again(0, fresh.path());
    ASSERT_TRUE(again.init(origin));
    ASSERT_EQ(again.login(kAlice, signIn(origin, "alice", "alice-pw")).errCode, 0);
    const PJson page = {{"conversationID", kAliceBob}, {"count", 20}};
    std::vector<std::string> texts;
    ASSERT_TRUE(waitUntil([&] {
        const PJson h = again.call("get_advanced_history_message_list", page.dump().c_str()).json();
        // Starts afresh in each round, otherwise repeated polls would pile up the same texts.
        texts.clear();
        for (const PJson& m : h["messageList"]) texts.push_back(m["textElem"]["content"]);
        // The history can still be empty shortly after login, so an empty list means asking again.
        return !texts.empty();
    }));
    EXPECT_EQ(texts, std::vector<std::string>{"fine"});

    // Bob's copy stays on the server for him.
    b.reset();
    QTemporaryDir bobFresh;
    CorePeer bob2(1, bobFresh.path());
    ASSERT_TRUE(bob2.init(origin));
    ASSERT_EQ(bob2.login(kBob, signIn(origin, "bob", "bob-pw")).errCode, 0);
    ASSERT_TRUE(waitUntil([&] {
        const PJson h = bob2.call("get_advanced_history_message_list", page.dump().c_str()).json();
        // "regrettable" and "fine" make two.
        return h["messageList"].size() == 2;
    }));
}

TEST_F(LinkedCore, NamesAreSyncedAfterLoginAndTypingReachesThePeer) {
    auto a = alice();
    // Sent before this test starts Bob's core, so he learns of the chat and of Alice's name
    // through the sync after his login.
    ASSERT_EQ(a->wait(a->sendText(kBob, "", "hello")).errCode, 0);
    auto b = bob();
    ASSERT_TRUE(waitUntil([&] {
        const PJson list = b->conversations().json();
        // The size is checked before the first entry is read. The name is part of the condition
        // because the chat may be listed before its name has arrived.
        return list.size() >= 1 && list[0].value("showName", "") == "Alice";
    })) << b->conversations().data;
    const PJson users = b->call("get_users_info", PJson({kAlice, kCarol}).dump().c_str()).json();
    ASSERT_EQ(users.size(), 2u);
    // The answer follows the order of the request, so index 1 is Carol.
    EXPECT_EQ(users[1]["nickname"], "Carol");
    // Bob's membership of the seeded group came with the sync.
    const PJson groups = b->call("get_joined_group_list").json();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]["groupName"], "Alice and Bob");

    ASSERT_EQ(a->call("change_input_states", kAliceBob, 1).errCode, 0);
    ASSERT_TRUE(waitEvent(*b, "conversation", kInputStatusChanged));
    const PJson typing = *eventData(*b, "conversation", kInputStatusChanged);
    EXPECT_EQ(typing["userID"], kAlice);
    EXPECT_EQ(typing["conversationID"], kAliceBob);
    // 3 is the platformID that CorePeer::init gives each core.
    EXPECT_EQ(typing["platformIDs"], PJson::array({3}));
    // Beyond the event, Bob's core must also keep the state and return it when asked.
    EXPECT_EQ(b->call("get_input_states", kAliceBob, kAlice).json(), PJson::array({3}));
}

TEST_F(LinkedCore, LogsAppendOneLinePerCallToTheLogFolder) {
    auto a = alice();
    // The line break inside the text must come out as a space. Otherwise the two calls would give
    // three lines and the count below would fail.
    ASSERT_EQ(a->call("logs", 3, "chat.cpp", 12, "first\nline", "", "k=v").errCode, 0);
    ASSERT_EQ(a->call("logs", 5, "chat.cpp", 40, "second", "boom", "").errCode, 0);
    // The log is expected in Alice's data folder, since init passes the same folder for the store
    // and the log.
    QFile log(dirA.path() + "/zolva-core.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Trimming drops the final line break, which would otherwise add an empty last entry.
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("chat.cpp:12 first line k=v")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("level=5") && lines[1].contains("err=boom"));
}

}  // namespace
}  // namespace fenk::test
