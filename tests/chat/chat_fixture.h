#pragma once
// One chat screen of alice with bob (or a group) over a real Im, the send
// module, the stand-in core and the local back end, on the fake clock.
#include "engine/app_lifecycle.h"
#include "im/im_fixture.h"
#include "im/pipeline/send_setup.h"
#include "support/chat_page_peer.h"
#include "support/ui_helpers.h"
#include "ui/chat/attach/chat_attach.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/edit/chat_edit.h"
#include "ui/chat/mention/chat_mentions.h"
#include "ui/chat/message_list.h"
#include "ui/chat/reply/chat_reply.h"
#include "ui/chat/translate/chat_translation.h"
#include "ui/chat/translate/draft_translation.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/scheduled/chat_scheduling.h"

#include <QScrollBar>

namespace fenk::test {

using imsdk::ImConversation;
using imsdk::ImMessage;
using ui::chat::ChatPage;
using ui::chat::ChatPagePeer;

// A chat's features, found the way its own parts find them.
inline ui::chat::attach::ChatAttach& attachOf(const ChatPage* page) {
    return *page->feature<ui::chat::attach::ChatAttach>();
}
inline ui::chat::edit::ChatEdit& editsOf(const ChatPage* page) {
    return *page->feature<ui::chat::edit::ChatEdit>();
}
inline ui::chat::mention::ChatMentions& mentionsOf(const ChatPage* page) {
    return *page->feature<ui::chat::mention::ChatMentions>();
}
inline ui::chat::reply::ChatReply& replyOf(const ChatPage* page) {
    return *page->feature<ui::chat::reply::ChatReply>();
}
inline ui::scheduled::ChatScheduling& schedulingOf(const ChatPage* page) {
    return *page->feature<ui::scheduled::ChatScheduling>();
}
inline ui::chat::translate::DraftTranslation& draftOf(const ChatPage* page) {
    return *page->feature<ui::chat::translate::DraftTranslation>();
}
inline ui::chat::translate::ChatTranslation* translationOf(const ChatPage* page) {
    return page->feature<ui::chat::translate::ChatTranslation>();
}

class ChatTest : public ImTest {
protected:
    static constexpr qint64 kT0 = 1765700000000;

    void SetUp() override {
        ImTest::SetUp();
        AppLifecycle::I().overrideState(AppLifecycleState::Resumed);
        backend.server.replyJson("POST", "/biz/msgs/read", Json::object());
    }
    void TearDown() override {
        nav.reset();
        flushDeletes();
        settle();
        setup.reset();
        AppLifecycle::I().overrideState(std::nullopt);
        ImTest::TearDown();
    }

    // Boots alice (the send module first, as at start-up); connects unless told not to.
    Im& start(bool connect = true) {
        Im& i = bootWith({account("alice")});
        setup = std::make_unique<SendSetup>(i);
        if (connect) {
            await(i.connect());
            settle();
        }
        return i;
    }

    static Json textFrom(const std::string& from, int n, const std::string& body = {}) {
        const bool mine = from == "alice";
        return Json{{"clientMsgID", "m" + std::to_string(n)},
                    {"sendID", from},
                    {"recvID", mine ? "bob" : "alice"},
                    {"sessionType", 1},
                    {"contentType", 101},
                    {"status", 2},
                    {"seq", n},
                    {"sendTime", kT0 + n * 1000},
                    {"createTime", kT0 + n * 1000},
                    {"textElem", {{"content", body.empty() ? "message " + std::to_string(n) : body}}}};
    }
    // n messages 1..n in the core, alternating between bob and alice.
    void seedHistory(int n, int from = 1) {
        Json list = Json::array();
        for (int i = from; i < from + n; ++i) list.push_back(textFrom(i % 2 ? "bob" : "alice", i));
        ASSERT_EQ(stub().seed({{"messages", list}}), "");
        settle();
    }
    static ImConversation bobChat(const std::string& draft = {}) {
        return ImConversation(Json{{"conversationID", "si_alice_bob"},
                                   {"conversationType", 1},
                                   {"userID", "bob"},
                                   {"showName", "Bob"},
                                   {"draftText", draft},
                                   {"latestMsg", "{}"}});
    }
    ChatPage* open(ImConversation conv = bobChat(), QSize size = {480, 720}) {
        nav = std::make_unique<ui::Navigator>();
        nav->resize(size);
        nav->show();
        auto* page = new ChatPage(*im, setup->outbox(), std::move(conv));
        nav->push(page);
        settle();
        return page;
    }
    // Closes the chat as leaving it does: its navigator goes with it.
    void close(ChatPage*) {
        nav.reset();
        flushDeletes();
        settle();
    }
    // Moves the fake clock and lets the core's answers and loopback replies arrive.
    void advance(qint64 ms) {
        clock.clock.advance(ms);
        settle();
        drain();
    }
    static std::vector<std::string> ids(const ChatPage* page) {
        std::vector<std::string> out;
        for (const auto& m : page->messages()) out.push_back(m.clientMsgID());
        return out;
    }
    int requestsTo(const QByteArray& path) {
        int n = 0;
        for (const auto& r : backend.server.requests()) n += r.rawPath == path;
        return n;
    }
    // The newest request to path: other requests (reads, look-ups) may follow it.
    Json lastBodyTo(const QByteArray& path) {
        const auto& all = backend.server.requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->rawPath == path) return it->json();
        return Json();
    }

    std::unique_ptr<SendSetup> setup;
    std::unique_ptr<ui::Navigator> nav;
};

}  // namespace fenk::test
