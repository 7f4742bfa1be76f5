#pragma once
// The sign-in screens on a navigator, offscreen, over a real Im (stand-in
// core) and the local back end's account interface, public configuration and
// QR sign-in, on the fake clock.
#include "api/app_config.h"
#include "api/auth_api.h"
#include "backend/accounts/account_service.h"
#include "backend/accounts/qr_login_service.h"
#include "backend/public_service.h"
#include "im/im_fixture.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/auth/auth_env.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/theme/theme_controller.h"

#include <QLabel>
#include <QLineEdit>

namespace fenk::test {

// The named widget exists and is shown.
inline bool shown(QWidget* root, const QString& name) {
    QWidget* w = find(root, name);
    return w && w->isVisible();
}

class AuthTest : public ImTest {
protected:
    void SetUp() override {
        ImTest::SetUp();
        accounts.install(backend.server.routes());
        pub.install(backend.server.routes());
        qr.now = [] { return Clock::I().nowMs(); };
        qr.install(backend.server.routes(),
                   [this](const backend::HttpRequest& r)
                       -> std::variant<QString, backend::HttpReply> {
                       const QByteArray h = r.header("Authorization");
                       if (auto user = accounts.userOfImToken(QString::fromLatin1(h.mid(7))))
                           return *user;
                       return backend::HttpReply::json({{"error", "invalid token"}}, 401);
                   });
        await(i18n::setLang("en"));
        ui::themes().install();
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        setConfig(Json::object());
        nav = std::make_unique<ui::Navigator>();
        nav->setProperty("surface", "bg");
        savedHooks_ = ui::auth::hooks();
    }
    void TearDown() override {
        nav.reset();
        flushDeletes();
        ui::auth::setIm(nullptr);
        ui::auth::hooks() = savedHooks_;
        ImTest::TearDown();
    }

    // Boots Im over the saved accounts and lets the screens use it.
    Im& start(const std::vector<Session>& saved = {}) {
        Im& i = bootWith(saved);
        ui::auth::setIm(&i);
        return i;
    }
    void setConfig(const Json& config) {
        pub.config = config;
        await(api::AppConfig::I().load(true));
    }
    // Puts page on the navigator and shows it at a phone-like size.
    template <typename P>
    P* open(P* page, int width = 460, int height = 860) {
        nav->push(page);
        showSized(nav.get(), width, height);
        processEvents();
        return page;
    }
    // The text of the toast shown now ("" without one).
    QString toast() const {
        const auto shown = nav->overlay()->entries(ui::Overlay::Layer::Toast);
        return shown.isEmpty() ? QString() : shown.last()->accessibleName();
    }
    // Waits for the page's request to end.
    template <typename P>
    bool settled(P* page) {
        return waitUntil([page] { return !page->busy(); });
    }
    // Until the core's calls and the loopback requests have ended and what
    // their answers started has run (no fake time passes): a wait for those
    // events, however slow the machine.
    void pump() { drain(); }
    static QString tr(const char* key, const QVariantMap& params = {}) {
        return i18n::t(key, params);
    }
    // The JSON body of the last request to path.
    Json lastBody(const QString& path) const {
        for (auto it = backend.server.requests().rbegin(); it != backend.server.requests().rend();
             ++it)
            if (it->path() == path) return it->json();
        return nullptr;
    }
    int requestsTo(const QString& path) const {
        int n = 0;
        for (const auto& r : backend.server.requests()) n += r.path() == path;
        return n;
    }

    backend::AccountService accounts;
    backend::PublicService pub;
    backend::QrLoginService qr{accounts};
    std::unique_ptr<ui::Navigator> nav;

private:
    ui::auth::AuthHooks savedHooks_;
};

}  // namespace fenk::test
