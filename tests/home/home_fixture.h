/*
 * Gives the home window tests a common base: in-memory preferences, a plain page for chats, and an
 * Im marked as connected. Tests prepare state, build the window with open(), and read the result
 * from its widgets or from the process-wide split pane. Whatever the window should see while it is
 * being built has to be set before open(). A derived fixture that overrides SetUp or TearDown must
 * call the versions here, since they also reset the global state.
 */
#pragma once
// A home window on the root navigator over an Im that is not booted: its
// observable state (conversations, counts, connection) is set directly.
#include <gtest/gtest.h>

#include "im/session/im.h"
#include "services/preferences.h"
#include "services/tab_prefs.h"
#include "support/ui_helpers.h"
#include "ui/home/home_page.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page.h"
#include "ui/nav/nav.h"
#include "ui/nav/split.h"

namespace fenk::ui {

// Without a name the shown name comes from the id: "c1" becomes "Chat c1".
inline imsdk::ImConversation chatNamed(const std::string& id, const std::string& name = {}) {
    return imsdk::ImConversation(
        Json{{"conversationID", id}, {"showName", name.empty() ? "Chat " + id : name}});
}

class HomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences::setInstance(&prefs);
        TabPrefs::resetForTests();
        split::pane().set(std::nullopt);
        nav::setChatPageFactory([](const imsdk::ImConversation& c) {
            auto* page = new Page(QString::fromStdString(c.showName()), "chat");
            // Tests recognise an open chat by this name, for example "chat:c1".
            page->setObjectName("chat:" + QString::fromStdString(c.conversationID()));
            return page;
        });
        im = std::make_unique<Im>();
        im->conn.set(ConnState::connected);
    }
    // The window holds a reference to the Im, so the window and its deferred deletions go before
    // im.reset().
    void TearDown() override {
        root.reset();
        test::flushDeletes();
        split::pane().set(std::nullopt);
        split::wide().set(false);
        nav::setChatPageFactory({});
        im.reset();
        TabPrefs::resetForTests();
        Preferences::setInstance(nullptr);
    }
    HomePage* open(int width = 1100, int height = 720) {
        root = std::make_unique<Navigator>();
        home = new HomePage(*im);
        root->push(home);
        test::showSized(root.get(), width, height);
        return home;
    }
    // Replaces the whole list with ids c1 to cn, in that order, so position 3 is c3.
    void setChats(int n) {
        std::vector<imsdk::ImConversation> list;
        for (int i = 1; i <= n; ++i) list.push_back(chatNamed("c" + std::to_string(i)));
        im->conversations.set(list);
    }
    QString paneChat() const {
        const auto& p = split::pane().get();
        return p ? p->chatID() : QString();
    }

    MemoryPreferences prefs;
    std::unique_ptr<Im> im;
    std::unique_ptr<Navigator> root;
    HomePage* home = nullptr;
};

}  // namespace fenk::ui
