#include "app/startup.h"

#include "api/app_config.h"
#include "api/language_packs.h"
#include "app/app_entry.h"
#include "app/app_shell.h"
#include "app/desktop_ports.h"
#include "app/home_wiring.h"
#include "app/moments_wiring.h"
#include "app/square_wiring.h"
#include "app/story_wiring.h"
#include "app/videos_wiring.h"
#include "app/notes_wiring.h"
#include "app/people_wiring.h"
#include "app/groups_list_wiring.h"
#include "app/settings_wiring.h"
#include "app/channel_wiring.h"
#include "app/chat_wiring.h"
#include "app/feed_wiring.h"
#include "app/media_wiring.h"
#include "app/root_view.h"
#include "app/service_wiring.h"
#include "app/social_wiring.h"
#include "app/call_wiring.h"
#include "app/gcall_wiring.h"
#include "calls/call_service.h"
#include "gcalls/gcall_service.h"
#include "desktop/desktop_bridge.h"
#include "desktop/desktop_keys.h"
#include "desktop/crash_report.h"
#include "desktop/imchannel/desktop_im_binding.h"
#include "desktop/position/scripted_position.h"
#include "desktop/uncaught.h"
#include "engine/clock.h"
#include "engine/method_channel.h"
#include "im/applock/app_lock.h"
#include "im/pipeline/notifier.h"
#include "app/us_wiring.h"
#include "app/vault_wiring.h"
#include "ui/us/us_state.h"
#include "im/pipeline/pipeline_wiring.h"
#include "im/pipeline/send_setup.h"
#include "im/session/im.h"
#include "im/social/social_stores.h"
#include "services/i18n.h"
#include "ui/theme/theme_controller.h"
#include "app/screens.h"
#include "ui/kit/first_paint.h"
#include "ui/kit/navigator.h"
#include "ui/widgets/common.h"
#include "ui/auth/auth_env.h"
#include "ui/me/devices_page.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace fenk::app {
namespace {

QString libraryPath(const QString& folder, const QString& name) {
#if defined(_WIN32)
    return QDir(folder).filePath(name + ".dll");
#else
    return QDir(folder).filePath(name + ".so");
#endif
}

// What escapes every handler ends here before the process stops.
void installErrorHooks() {
    std::set_terminate([] {
        QString what = "terminate";
        if (auto e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                what = QString::fromUtf8(x.what());
            } catch (...) {
            }
        }
        uncaught::report(what, QString());
        std::abort();
    });
}

// Links reach the application through "tavro/links"; nothing on the desktop
// serves it, so asking for the start link fails quietly.
void installLinks(AppShell& shell) {
    static MethodChannel links("tavro/links");
    links.setMethodCallHandler([&shell](const MethodCall& call) -> MethodResult {
        if (call.method == "link") {
            std::optional<QString> link;
            if (call.arguments.isString()) link = call.arguments.toQString();
            shell.openLink(link);
        }
        return MethodResult::success(Value());
    });
    shell.askInitialLink = [&shell] {
        im_async::spawn([](AppShell& to) -> QCoro::Task<> {
            try {
                QCoro::Task<Value> asking = links.call("initialLink");
                const Value link = co_await std::move(asking);
                if (link.isString()) to.openLink(link.toQString());
            } catch (...) {
            }
        }(shell));
    };
}

// The global screenshot hot key; its toasts go to the root navigator's overlay.
void startDesktopKeys(AppShell& shell) {
    DesktopKeys::Ui keysUi;
    keysUi.contextOf = [&shell]() -> QObject* { return shell.navigator(); };
    keysUi.toast = [](QObject* context, const QString& key) {
        if (auto* nav = qobject_cast<ui::Navigator*>(context))
            common::toastOn(nav->overlay(), i18n::t(key));
    };
    im_async::spawn(DesktopKeys::start(std::move(keysUi)));
}

// The runner's tray menu speaks the application's language, also after a switch.
void followTrayTexts(QObject* context) {
    auto send = [] {
        im_async::spawn([]() -> QCoro::Task<> {
            try {
                QCoro::Task<> setting =
                    DesktopBridge::setTrayTexts(i18n::t("tray.open"), i18n::t("tray.quit"));
                co_await std::move(setting);
            } catch (...) {
                // Without a runner (tests, another host) there is no tray.
            }
        }());
    };
    send();
    i18n::langChanged().watch(context, [send](const int&) { send(); });
}

// With FENK_STARTUP_PROBE set, prints how long each start-up step took.
class StepTimer {
public:
    StepTimer() : on_(qEnvironmentVariableIsSet("FENK_STARTUP_PROBE")) { timer_.start(); }
    void step(const char* name) {
        if (!on_) return;
        std::printf("startup step %s ms=%.1f\n", name, timer_.nsecsElapsed() / 1e6);
        timer_.restart();
    }

private:
    bool on_;
    QElapsedTimer timer_;
};

}  // namespace

void installAppLock(Im& im, Notifier& notifier) {
    if (!im.store()) return;
    AppLock::setInstance(new AppLock(im.store()->preferences(), im.signedIn, &im));
    im.hooks.removeAppLock = []() -> QCoro::Task<> {
        if (AppLock* lock = AppLock::I()) {
            QCoro::Task<> removing = lock->remove();
            co_await std::move(removing);
        }
    };
    notifier.ports.locked = [] { return AppLock::I() && AppLock::I()->locked(); };
    // A notice clicked while locked opens its chat once the lock is opened.
    AppLock::I()->locked.watch(&notifier, [&notifier](const bool& on) {
        if (!on) notifier.flushPending();
    });
}

RootView* startServices(QWidget* host, const std::function<void()>& beforeFirstScreen) {
    StepTimer steps;
    const QString folder = programFolder();
    // The IM libraries open with the channel's first call (sign-in or connect).
    imchannel::DesktopIMBinding::installOnFirstUse(libraryPath(folder, "libfenk_bridge"),
                                                   libraryPath(folder, "libopenimsdk"));
    steps.step("libraries");
    api::installLanguagePackFetcher();
    QCoro::waitFor(i18n::initI18n(false));
    steps.step("languages");
    installErrorHooks();

    Im& im = Im::I();
    wireImDesktopAndMedia(im);
    QCoro::waitFor(im.boot());
    steps.step("im");
    // The outbox follows the connection from its first change on.
    send::I();
    pipeline::attachBiz([&im]() -> api::BizApi* { return im.signedIn() ? &im.biz() : nullptr; });

    configureLinkHosts();
    wireAccountStores(im);
    wireSocialStores(im, social::SocialStores::I());
    position::installScriptedPositionFromEnvironment();
    Notifier& notifier = Notifier::I();
    installAppLock(im, notifier);
    wireCalls(im, notifier, calls::CallService::I());
    wireGroupCalls(im, gcalls::GcallService::I());
    wireUsSpace(ui::us::UsSpace::I(), notifier);
    wireNotifierDesktop(notifier);
    QCoro::waitFor(notifier.init(im));
    AppShell& shell = AppShell::I();
    notifier.onOpen = [&shell](const QString& id) {
        im_async::spawn(shell.openConversation(id));
    };
    shell.resumeUploads = [] { return send::resumeUploads(); };
    wireHome(shell);
    wireUsShell(ui::us::UsSpace::I(), shell);
    wirePeopleScreens();
    wireGroupsListScreens();
    // After the groups' screens: channel pages answer before the earlier hooks.
    wireChannelScreens(social::SocialStores::I());
    wireMomentsScreens();
    wireStoryScreens();
    // The square tab's lists outside the tab (saved notes).
    wireSquareScreens();
    wireVideosScreens();
    wireNoteScreens();
    wireVault();
    wireSettingsPages(im);
    installChatScreen(im, shell);
    installMediaScreens(im);
    installFeed(im);
    shell.install();
    installLinks(shell);
    followTrayTexts(&shell);
    new ActivityReports(im, &shell);
    steps.step("services");

    ui::auth::hooks().devicesPage = []() -> QWidget* { return new ui::me::DevicesPage; };
    ui::themes().install();
    steps.step("theme");
    if (beforeFirstScreen) beforeFirstScreen();
    ui::themes().fontsReady();
    steps.step("fonts");
    auto* root = new RootView(
        im,
        [](std::optional<QString> notice, QWidget* parent) -> QWidget* {
            return signInScreen(std::move(notice), parent);
        },
        [&im](QWidget* parent) -> QWidget* { return homeScreen(im, parent); }, host);
    shell.setRoot(root);
    steps.step("root view");
    // Network requests wait for the first frame: the first one loads the TLS
    // libraries, which start-up should not pay for.
    // The screenshot hot key's grab waits for it too: nothing on that frame needs it.
    ui::afterFirstPaint(root, [&shell] {
        i18n::refreshPack();
        im_async::spawn(api::AppConfig::I().load());
        im_async::spawn(crash_report::sendPendingCrash());
        startDesktopKeys(shell);
        warmCallMedia();
    });
    shell.signedInChanged();
    im_async::spawn(im.connect());
    return root;
}

}  // namespace fenk::app
