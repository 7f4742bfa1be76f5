#include "runner/desktop_integration.h"

#include "runner/clipboard.h"
#include "runner/global_hot_key.h"
#include "runner/hot_key_combo.h"
#include "runner/notification_sound.h"
#include "runner/taskbar_badge.h"
#include "runner/tray_icon.h"

#include <QShortcut>
#include "runner/window_activation.h"

#include <QCoreApplication>
#include <QDir>

namespace fenk::runner {

DesktopIntegration::DesktopIntegration(QWidget* window, BinaryMessenger& messenger)
    : window_(window), messenger_(messenger) {
    const NativeWindow native = window ? NativeWindow(window->winId()) : 0;
    badge_ = std::make_unique<TaskbarBadge>(native);
    hotKey_ = std::make_unique<GlobalHotKey>(native, [this] { onHotKeyPressed(); });
    sound_ = std::make_unique<NotificationSound>();
    tray_ = std::make_unique<TrayIcon>(
        native, TrayEvents{[this] { onTrayOpen(); }, [this] { onTrayQuit(); },
                           [this] { onBalloonClicked(); }});
    Clipboard::sequenceNumber();  // starts counting clipboard changes
    messenger_.setHandler(kChannel, [this](const QByteArray& message, BinaryReply reply) {
        MethodCall call;
        try {
            call = codec::decodeMethodCall(message);
        } catch (const CodecError& e) {
            reply(codec::encodeError("malformed-call", std::string(e.what())));
            return;
        } catch (const std::bad_alloc&) {
            reply(codec::encodeError("malformed-call", "out of memory decoding the call"));
            return;
        }
        HandleMethodCall(call, std::move(reply));
    });
    AddTrayIcon();
    if (window) {
        // Ctrl+Q quits as the tray's quit item does, from anywhere in the window.
        auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
        quit->setContext(Qt::WindowShortcut);
        QObject::connect(quit, &QShortcut::activated, window, [this] { onTrayQuit(); });
    }
}

DesktopIntegration::~DesktopIntegration() {
    messenger_.setHandler(kChannel, {});
    hotKey_->Unregister();
}

void DesktopIntegration::Activate() {
    if (!window_) return;
    // Back to the state it had before it was minimised (maximised stays maximised).
    if (window_->isMinimized())
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    WindowActivation::BringToFront(NativeWindow(window_->winId()));
}

void DesktopIntegration::SetTrayTexts(const std::string& open, const std::string& quit) {
    if (!open.empty()) trayOpen_ = open;
    if (!quit.empty()) trayQuit_ = quit;
    tray_->setMenuTexts(trayOpen_, trayQuit_);
}

bool DesktopIntegration::AddTrayIcon() {
    return tray_->Add();
}

bool DesktopIntegration::canHideToTray() const {
    return tray_->canRestoreWindow();
}

void DesktopIntegration::ShowNotification(const std::string& id, const std::string& title,
                                          const std::string& body) {
    if (!tray_->isAdded()) AddTrayIcon();
    lastNotificationId_ = id;
    tray_->ShowBalloon(title, body);
}

void DesktopIntegration::SetBadge(int count) {
    const std::string description = count < 1 ? "" : std::to_string(count) + " 条未读消息";
    if (!badge_->Set(count, description)) return;
    tray_->setBadgeCount(count);
    trayTip_ = count < 1 ? "Zolva" : "Zolva · " + description;
    tray_->setTip(trayTip_);
}

bool DesktopIntegration::SetHotKey(const std::string& combination) {
    hotKey_->Unregister();
    if (combination.empty()) return true;
    const auto combo = parseHotKey(combination);
    return combo && hotKey_->Register(*combo);
}

void DesktopIntegration::onTrayOpen() {
    Activate();
}

void DesktopIntegration::onTrayQuit() {
    quitting_ = true;
    if (window_) window_->close();
    QCoreApplication::quit();
}

void DesktopIntegration::onBalloonClicked() {
    Activate();
    if (!lastNotificationId_.empty() && lastNotificationId_ != "signedOut")
        callApp("openChat", Value(lastNotificationId_));
}

void DesktopIntegration::onHotKeyPressed() {
    callApp("hotKey", Value());
}

void DesktopIntegration::callApp(const char* method, const Value& argument) {
    messenger_.send(kChannel, codec::encodeMethodCall(method, argument), [](QByteArray) {});
}

QString DesktopIntegration::chimeFile() const {
    return QDir(QCoreApplication::applicationDirPath()).filePath("data/assets/fenk_notify.wav");
}

}  // namespace fenk::runner
