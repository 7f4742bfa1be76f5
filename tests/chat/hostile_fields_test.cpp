// A peer writes the whole message record (texts, quotes, forwarded-from, cards,
// places, files, bot payloads) and the server its reactions: null, numbers,
// lists or maps in any field the rows read must never stop the chat. The chat
// opens, paints, scrolls and opens the menu over them; the conversation list
// and the desktop notice show them.
#include "chat_fixture.h"

#include "im/pipeline/notify_rules.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/chats/chat_list_view.h"

#include <QImage>

namespace fenk::test {
namespace {

// What a peer can put where a text, number, flag or record belongs.
const std::vector<Json>& oddValues() {
    // Built on the first call and kept, so the returned reference stays good for the whole run.
    // The order matters to the list test below, which picks values by index modulo the size: 0 is
    // null, 1 is the number 7, 5 is the map.
    static const std::vector<Json> values = {Json(),
                                             Json(7),
                                             Json(-1e300),
                                             Json(true),
                                             Json::array({1, "x", Json::object()}),
                                             Json::object({{"a", Json::array()}})};
    return values;
}

// The entity ranges fit the text: offset 6, length 4 covers "bold" and offset 0, length 5 covers
// "hello". The record goes into a message as dumped text, so mutate has to parse it to reach these
// fields.
Json botData() {
    return Json{{"type", "fenk.bot"},
                {"text", "hello bold"},
                {"entities", Json::array({{{"type", "bold"}, {"offset", 6}, {"length", 4}},
                                          {{"type", "text_link"}, {"offset", 0}, {"length", 5}, {"url", "https://a.test"}}})},
                {"reply", {{"clientMsgID", "m1"}, {"senderName", "Bob"}, {"text", "earlier"}}},
                {"keyboard", Json::array({Json::array({{{"text", "Go"}, {"data", "go"}},
                                                       {{"text", "Web"}, {"url", "https://a.test"}}})})}};
}

// One message of each kind the rows draw, as a peer's client sends it.
std::vector<Json> baseMessages() {
    // Placed whole inside the reply's quoteElem, so the recursion in mutate also breaks the fields
    // of a message within a message.
    const Json quoted = {{"clientMsgID", "q1"}, {"sendID", "bob"}, {"senderNickname", "Bob"},
                         {"contentType", 101}, {"textElem", {{"content", "quoted"}}}};
    // The same record fills the three picture sizes, yet mutate breaks one of them at a time. Its
    // URL points at the loopback host, so drawing the row asks nothing of an outside server.
    const Json picture = {{"uuid", "p"}, {"type", "png"}, {"size", 10}, {"width", 40}, {"height", 30},
                          {"url", "http://127.0.0.1:1/p.png"}};
    // JSON sits here in both forms a row may meet: the place description, the bot data and one
    // "ex" are JSON texts, while the last message carries "ex" as a plain map. The content type
    // picks the kind and is left alone by variants.
    return {
        {{"contentType", 101}, {"textElem", {{"content", "plain text https://a.test"}}}},
        {{"contentType", 114}, {"quoteElem", {{"text", "a reply"}, {"quoteMessage", quoted}}}},
        {{"contentType", 106},
         {"atTextElem", {{"text", "@alice hi"}, {"atUserList", Json::array({"alice"})}, {"isAtSelf", true}}}},
        {{"contentType", 108}, {"cardElem", {{"userID", "carol"}, {"nickname", "Carol"}, {"faceURL", ""}, {"ex", ""}}}},
        {{"contentType", 109},
         {"locationElem", {{"description", R"({"name":"Cafe","addr":"Main St"})"}, {"longitude", 13.4}, {"latitude", 52.5}}}},
        {{"contentType", 105},
         {"fileElem", {{"filePath", ""}, {"uuid", "f"}, {"sourceUrl", "http://127.0.0.1:1/f.bin"},
                       {"fileName", "notes.pdf"}, {"fileSize", 2048}}}},
        {{"contentType", 102},
         {"pictureElem", {{"sourcePath", ""}, {"sourcePicture", picture}, {"bigPicture", picture}, {"snapshotPicture", picture}}}},
        {{"contentType", 103}, {"soundElem", {{"soundPath", ""}, {"sourceUrl", "http://127.0.0.1:1/v.m4a"}, {"dataSize", 9}, {"duration", 3}}}},
        {{"contentType", 104},
         {"videoElem", {{"videoPath", ""}, {"videoUrl", "http://127.0.0.1:1/v.mp4"}, {"videoSize", 9}, {"duration", 3},
                        {"snapshotUrl", "http://127.0.0.1:1/s.png"}, {"snapshotWidth", 40}, {"snapshotHeight", 30}}}},
        {{"contentType", 110}, {"customElem", {{"data", botData().dump()}, {"description", ""}, {"extension", ""}}}},
        {{"contentType", 101},
         {"textElem", {{"content", "forwarded"}}},
         {"ex", Json{{"fromUser", {{"id", "carol"}, {"name", "Carol"}}}, {"burn", 30}}.dump()}},
        {{"contentType", 101},
         {"textElem", {{"content", "from a channel"}}},
         {"ex", {{"fromChannel", {{"id", "c1"}, {"name", "News"}}}}}},
    };
}

// Every leaf of a record (and of the JSON texts the rows decode) replaced by
// every odd value; the record itself and its members replaced whole too.
void mutate(const Json& record, const std::function<void(Json)>& each) {
    // The whole value is replaced before its members are visited, so a map with one plain text
    // member yields 6 + 6 = 12 variants: six with the map gone, six with the member changed.
    for (const Json& odd : oddValues()) each(odd);
    if (record.is_string()) {
        // Parsing with exceptions off turns ordinary text into a discarded value, which is not an
        // object, so the recursion ends there. For a JSON text the inner variants are dumped back
        // to a string, so the field keeps its type and only the decoded content is odd: "null" or
        // "7" as text, for example.
        const Json inner = Json::parse(record.get<std::string>(), nullptr, false);
        if (inner.is_object()) mutate(inner, [&](Json v) { each(v.is_string() ? v : Json(v.dump())); });
        return;
    }
    // Numbers, flags and null have no members; the odd values above are their complete set of
    // variants.
    if (!record.is_object() && !record.is_array()) return;
    for (auto it = record.begin(); it != record.end(); ++it) {
        // The JSON library gives keys only for object iterators and throws for arrays, so arrays
        // are addressed by position instead.
        const std::string key = record.is_object() ? it.key() : std::string();
        const size_t index = size_t(std::distance(record.begin(), it));
        // Each variant starts from a fresh copy of the record, so exactly one place differs from
        // the original. On the way out of the recursion every level wraps the changed child in its
        // own copy, until the caller gets a full record.
        mutate(*it, [&](Json v) {
            Json copy = record;
            if (record.is_object())
                copy[key] = std::move(v);
            else
                copy[index] = std::move(v);
            each(std::move(copy));
        });
    }
}

// Turns the base messages into seedable histories and holds the helpers that both tests share.
class HostileFieldsTest : public ChatTest {
protected:
    // The variants of one base kind, from peer, in that peer's chat.
    static std::vector<Json> variants(const Json& base, const std::string& peer) {
        std::vector<Json> out;
        // Stamps the envelope after the mutation, so ids stay unique and seq and times keep rising
        // however broken the content is. Without that the history could not be loaded and counted
        // in order.
        const auto add = [&](Json m) {
            // Numbering starts at 1, and ids follow from it: the first variant for peer "h0" is
            // "h0-1".
            const int n = int(out.size()) + 1;
            m["clientMsgID"] = peer + "-" + std::to_string(n);
            m["sendID"] = peer;
            m["recvID"] = "alice";
            m["sessionType"] = 1;
            m["status"] = 2;
            m["seq"] = n;
            m["sendTime"] = kT0 + n * 1000;
            m["createTime"] = kT0 + n * 1000;
            // Filled in only when absent, so that the odd nicknames set further down survive.
            if (!m.contains("senderNickname")) m["senderNickname"] = "Peer";
            out.push_back(std::move(m));
        };
        // The unchanged message goes first, which makes number 1 the well-formed one of its kind.
        add(base);
        for (auto it = base.begin(); it != base.end(); ++it) {
            // An odd content type would make it another kind of row, and the fields under test
            // would no longer be read as this kind.
            if (it.key() == "contentType") continue;
            const std::string key = it.key();
            mutate(*it, [&](Json v) {
                Json m = base;
                m[key] = std::move(v);
                add(std::move(m));
            });
        }
        // The sender name and "ex" belong to any kind of message, so they are broken here for
        // bases that lack them. For the plain text base the count is then 1 + 12 + 6 = 19.
        for (const Json& odd : oddValues()) {
            Json m = base;
            m["senderNickname"] = odd;
            m["ex"] = odd;
            add(std::move(m));
        }
        return out;
    }
    // A one-to-one chat between alice and the peer, matching the recvID and sessionType 1 that
    // variants stamps on the messages.
    static ImConversation chatWith(const std::string& peer) {
        return ImConversation(Json{{"conversationID", "si_alice_" + peer},
                                   {"conversationType", 1},
                                   {"userID", peer},
                                   {"showName", peer},
                                   {"latestMsg", "{}"}});
    }
    // Rendering into an image runs the paint code at once, without waiting for a paint event. The
    // result is false when the widget has no size, as the image is then null; the pixels
    // themselves are not compared.
    static bool paints(QWidget* w) {
        QImage image(w->size(), QImage::Format_ARGB32);
        w->render(&image);
        return !image.isNull();
    }
};

TEST_F(HostileFieldsTest, ChatOpensPaintsScrollsAndOpensTheMenuOverOddFields) {
    start();
    // The server's reactions are outside data too.
    backend.server.replyJson(
        "POST", "/biz/msgs/reactions/query",
        Json{{"version", Json::array({1})},
             {"reactions", {{"h0-1", {{"👍", "x"}, {"🔥", 1e300}, {"😂", -5}, {"❤️", Json::array()}}}, {"h0-2", Json::array({1})}}},
             {"mine", {{"h0-1", 5}, {"h0-2", Json::object()}}}});
    const std::vector<Json> bases = baseMessages();
    int total = 0;
    for (size_t k = 0; k < bases.size(); ++k) {
        SCOPED_TRACE("kind " + std::to_string(k) + ": " + bases[k].dump().substr(0, 120));
        // The peer name decides the message ids, so kind 0 gets "h0-1" and "h0-2", the two ids the
        // reactions reply above speaks of. Each kind also gets a chat of its own.
        const std::string peer = "h" + std::to_string(k);
        const std::vector<Json> list = variants(bases[k], peer);
        total += int(list.size());
        ASSERT_EQ(stub().seed({{"messages", list}}), "");
        settle();
        ChatPage* page = open(chatWith(peer), {520, 700});
        ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
        settle();
        EXPECT_TRUE(paints(nav.get()));
        // Scroll to the oldest end until every variant has been loaded and drawn.
        auto* view = page->list();
        // Older pages are loaded by going to the oldest end, which is the largest offset. The
        // limit of 20 rounds ends the loop if the count stops growing, and the size check after it
        // then reports the failure.
        for (int guard = 0; guard < 20 && page->messages().size() < list.size(); ++guard) {
            view->setOffset(view->maxOffset());
            ASSERT_TRUE(waitUntil([&] { return !page->listState().loading; }));
            settle();
            EXPECT_TRUE(paints(nav.get()));
        }
        // Equal sizes mean that no variant was dropped for being odd.
        EXPECT_EQ(page->messages().size(), list.size());
        // Walks back towards the newest end in steps of 500, less than the window height of 700.
        // From an offset of 1200 it paints at 1200, 700 and 200.
        for (int y = view->maxOffset(); y >= 0; y -= 500) {
            view->setOffset(y);
            EXPECT_TRUE(paints(nav.get()));
        }
        // The message menu over a few of them, then closed.
        auto& menu = *page->frame()->menu();
        // A copy, so the loop does not depend on the page's own list while menus run and events
        // are handled.
        const std::vector<ImMessage> shown = page->messages();
        // Takes about every quarter: 19 messages give a step of 4 and menus for 0, 4, 8, 12 and
        // 16. The minimum of 1 matters for fewer than four messages, where the division gives 0
        // and the loop would never advance.
        for (size_t i = 0; i < shown.size(); i += std::max<size_t>(1, shown.size() / 4)) {
            launch(page, menu._menu(shown[i], page->mapToGlobal(QPoint(200, 200))));
            settle();
            EXPECT_TRUE(paints(nav.get()));
            // Escape ends this menu before the next one is launched on the same page.
            pressKey(nav.get(), Qt::Key_Escape);
            settle();
        }
        close(page);
    }
    // Guards the generator itself: if mutate stopped descending, the checks above would still pass
    // over far fewer messages.
    EXPECT_GT(total, 300);
}

TEST_F(HostileFieldsTest, ListRowsAndNoticesShowOddMessagesAndRecords) {
    std::vector<ImConversation> convs;
    int noticed = 0;
    const std::optional<QString> me = QStringLiteral("alice");
    for (const Json& base : baseMessages())
        for (const Json& m : variants(base, "bob")) {
            // The row reads the latest message both as text and as a record.
            Json record = chatWith("bob").json();
            // The id uses the count before the row is added, so the rows are c0, c1 and so on
            // without repeats.
            record["conversationID"] = "c" + std::to_string(convs.size());
            // Alternates by row: even ones hold the message as dumped text, odd ones as a nested
            // record.
            record["latestMsg"] = convs.size() % 2 ? Json(m) : Json(m.dump());
            // Three neighbouring odd values are used per row, so one record never has the same
            // value in all three fields. Row 0 gets null, 7 and -1e300; row 5 gets the map, then
            // wraps round to null and 7.
            record["unreadCount"] = oddValues()[convs.size() % oddValues().size()];
            record["showName"] = oddValues()[(convs.size() + 1) % oddValues().size()];
            record["recvMsgOpt"] = oddValues()[(convs.size() + 2) % oddValues().size()];
            convs.emplace_back(record);
            // Each message is judged both as a direct one and, with sessionType 3, as a group one,
            // since the two may be worded differently.
            for (bool group : {false, true}) {
                Json msg = m;
                if (group) msg["sessionType"] = 3;
                const auto notice = notify_rules::notificationFor(imsdk::ImMessage(msg), record, false, false, me,
                                                                  false, std::nullopt);
                noticed += notice.has_value();
            }
        }
    // At least one notice has to come out, or the rules could be turning every message away before
    // reading its fields.
    EXPECT_GT(noticed, 0);

    ui::chats::ChatListView view;
    std::vector<const ImConversation*> rows;
    // The view is given pointers into convs, so convs must not grow from here on; a reallocation
    // would leave them dangling. It is also declared before the view and so outlives it.
    for (const auto& c : convs) rows.push_back(&c);
    view.setConversations(rows);
    chats_tab::RowContext context;
    context.me = me;
    context.nowMs = kT0;
    view.setContext(context);
    showSized(&view, 420, 800);
    // Asks for the data of each row directly, so the check does not depend on which rows the
    // scrolling below happens to paint.
    for (int row = 0; row < int(convs.size()); ++row) (void)view.rowData(row);
    QScrollBar* bar = view.verticalScrollBar();
    for (int y = 0; y <= bar->maximum(); y += 700) {
        bar->setValue(y);
        EXPECT_TRUE(paints(&view));
    }
}

}  // namespace
}  // namespace fenk::test
