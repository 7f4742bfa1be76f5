#pragma once
// The chats and contacts screens offscreen over a signed-in Im (stand-in
// core) and a local back end that keeps the account's folders, on the fake
// clock.
#include "im/im_fixture.h"

#include "im/kinds/folders_store.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/chats/chats_env.h"
#include "app/service_wiring.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/nav/split.h"
#include "ui/kit/overlay.h"
#include "ui/theme/theme_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace fenk::test {

class ChatsTest : public ImTest {
protected:
    void SetUp() override {
        ImTest::SetUp();
        await(i18n::setLang("en"));
        ui::themes().install();
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        savedHooks_ = ui::chats::hooks();
        serveFolders();
        nav = std::make_unique<ui::Navigator>();
        nav->setProperty("surface", "bg");
    }
    void TearDown() override {
        nav.reset();
        flushDeletes();
        ui::chats::hooks() = savedHooks_;
        Folders::I().selected.set(std::nullopt);
        split::pane().set(std::nullopt);
        Folders::I().folders.update([](QList<ChatFolder>& l) { l.clear(); });
        ui::chats::setIm(nullptr);
        ImTest::TearDown();
    }

    // A signed-in, ready Im that the screens use, with its folders loaded.
    Im& start(const QString& user = "alice") {
        Im& i = bootWith({account(user)});
        await(i.connect());
        settle();
        ui::chats::setIm(&i);
        app::wireAccountStores(i);
        await(Folders::I().load());
        return i;
    }
    // The back end keeps what PUT "/biz/folders" sends and answers it.
    void serveFolders() {
        backend.server.routes().add("GET", "/biz/folders", [this](const backend::HttpRequest&) {
            return backend::HttpReply::json({{"folders", storedFolders}});
        });
        backend.server.routes().add("PUT", "/biz/folders", [this](const backend::HttpRequest& r) {
            if (refuseFolders) return backend::HttpReply::json({{"error", "refused"}}, 500);
            storedFolders = r.json().value("folders", Json::array());
            return backend::HttpReply::json({{"folders", storedFolders}});
        });
    }
    template <typename P>
    P* open(P* page, int width = 480, int height = 760) {
        nav->push(page);
        showSized(nav.get(), width, height);
        processEvents();
        return page;
    }
    QString toast() const {
        const auto shown = nav->overlay()->entries(ui::Overlay::Layer::Toast);
        return shown.isEmpty() ? QString() : shown.last()->accessibleName();
    }
    static QString tr(const char* key, const QVariantMap& params = {}) { return i18n::t(key, params); }
    int requestsTo(const QString& path) const {
        int n = 0;
        for (const auto& r : backend.server.requests()) n += r.path() == path;
        return n;
    }
    // Until the core's calls and the loopback requests have ended and what
    // their answers started has run (no fake time passes): a wait for those
    // events, however slow the machine.
    void pump() { drain(); }
    static Json conversation(const std::string& id, Json extra = Json::object()) {
        Json j = {{"conversationID", id}, {"conversationType", 1}, {"showName", id}};
        for (auto& [k, v] : extra.items()) j[k] = v;
        return j;
    }

    Json storedFolders = Json::array();
    bool refuseFolders = false;
    std::unique_ptr<ui::Navigator> nav;

private:
    ui::chats::ChatsHooks savedHooks_;
};

}  // namespace fenk::test
