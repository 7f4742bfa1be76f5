/*
 * Connects the application's channel with the desktop parts. Incoming messages are decoded here
 * and handed to HandleMethodCall, while clicks and the hot key go back through callApp. The parts
 * are made on first use by small accessors, and the badge count, tip and menu texts are kept in
 * this object so that a tray icon made later can take them over. start() must set its flag before
 * it draws, because SetBadge only stores the count until then.
 */
#include "runner/desktop_integration.h"

#include "runner/badge_painter.h"
#include "runner/clipboard.h"
#include "runner/global_hot_key.h"
#include "runner/hot_key_combo.h"
#include "runner/notification_sound.h"
#include "runner/program_assets.h"
#include "runner/taskbar_badge.h"
#include "runner/tray_icon.h"

#include <QShortcut>
#include "runner/window_activation.h"

#include <QCoreApplication>
#include <QDir>

namespace fenk::runner {

DesktopIntegration::DesktopIntegration(QWidget* window, BinaryMessenger& messenger)
    : window_(window), messenger_(messenger) {
    // The handler holds this object's address, so the destructor has to clear it.
    messenger_.setHandler(kChannel, [this](const QByteArray& message, BinaryReply reply) {
        MethodCall call;
        try {
            call = codec::decodeMethodCall(message);
        } catch (const CodecError& e) {
            // A message that cannot be decoded is still answered, so the caller is not left
            // waiting.
            reply(codec::encodeError("malformed-call", std::string(e.what())));
            return;
        } catch (const std::bad_alloc&) {
            reply(codec::encodeError("malformed-call", "out of memory decoding the call"));
            return;
        }
        HandleMethodCall(call, std::move(reply));
    });
    if (window) {
        // Ctrl+Q quits as the tray's quit item does, from anywhere in the window.
        auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
        quit->setContext(Qt::WindowShortcut);
        QObject::connect(quit, &QShortcut::activated, window, [this] { onTrayQuit(); });
    }
}

DesktopIntegration::~DesktopIntegration() {
    messenger_.setHandler(kChannel, {});
    if (hotKey_) hotKey_->Unregister();
}

void DesktopIntegration::start() {
    if (started_) return;
    // Set before the SetBadge call below, which draws only once this is true.
    started_ = true;
    // The window is not on screen before its first frame: a count set before
    // then is drawn now (on Linux into the window icon) ...
    if (badgeCount_ > 0) SetBadge(badgeCount_);
    // ... else the window takes the plain icon.
    if (window_ && !window_->testAttribute(Qt::WA_SetWindowIcon))
        window_->setWindowIcon(programIcon());
    Clipboard::sequenceNumber();  // starts counting clipboard changes
    AddTrayIcon();
}

NativeWindow DesktopIntegration::nativeWindow() const {
    // Asking for winId() creates the native window if it does not exist yet. window_ turns null
    // when the widget is destroyed, and the result is then 0.
    return window_ ? NativeWindow(window_->winId()) : 0;
}

TrayIcon& DesktopIntegration::tray() {
    if (!tray_) {
        tray_ = std::make_unique<TrayIcon>(
            nativeWindow(), TrayEvents{[this] { onTrayOpen(); }, [this] { onTrayQuit(); },
                                       [this] { onBalloonClicked(); }});
        // What the application set before the icon existed.
        tray_->setMenuTexts(trayOpen_, trayQuit_);
        tray_->setBadgeCount(badgeCount_);
    }
    return *tray_;
}

TaskbarBadge& DesktopIntegration::badge() {
    if (!badge_) badge_ = std::make_unique<TaskbarBadge>(nativeWindow());
    return *badge_;
}

GlobalHotKey& DesktopIntegration::hotKey() {
    // The native window is needed here, so the first use of the hot key also creates it.
    if (!hotKey_)
        hotKey_ = std::make_unique<GlobalHotKey>(nativeWindow(), [this] { onHotKeyPressed(); });
    return *hotKey_;
}

NotificationSound& DesktopIntegration::sound() {
    if (!sound_) sound_ = std::make_unique<NotificationSound>();
    return *sound_;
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
    // Either text can be changed alone, and the stored pair reaches the icon now or when tray()
    // makes it.
    if (!open.empty()) trayOpen_ = open;
    if (!quit.empty()) trayQuit_ = quit;
    if (tray_) tray_->setMenuTexts(trayOpen_, trayQuit_);
}

bool DesktopIntegration::AddTrayIcon() {
    // tray() creates the object if needed, which is why tray_ can be used directly on the next
    // line.
    const bool added = tray().Add();
    if (added) tray_->setTip(trayTip_);
    return added;
}

bool DesktopIntegration::canHideToTray() {
    // The window may be closed before its first frame, so the tray icon has to be set up before it
    // is asked.
    start();
    return tray().canRestoreWindow();
}

void DesktopIntegration::ShowNotification(const std::string& id, const std::string& title,
                                          const std::string& body) {
    if (!tray().isAdded()) AddTrayIcon();
    // Kept for onBalloonClicked, which opens the chat of the latest notification, whichever came
    // before.
    lastNotificationId_ = id;
    tray_->ShowBalloon(title, body);
}

void DesktopIntegration::SetBadge(int count) {
    // A count of 3 gives "3 条未读消息" and the tip "Zolva · 3 条未读消息"; 0 or less gives an empty
    // description and the plain "Zolva".
    const std::string description = count < 1 ? "" : std::to_string(count) + " 条未读消息";
    // Before start() the test stops at started_, so neither the badge nor the native window is
    // created early. If drawing fails, the stored count and tip stay as they were.
    if (started_ && !badge().Set(count, description)) return;
    badgeCount_ = count;
    trayTip_ = count < 1 ? "Zolva" : "Zolva · " + description;
    if (!tray_) return;  // the icon takes both when it is made
    tray_->setBadgeCount(count);
    tray_->setTip(trayTip_);
}

bool DesktopIntegration::SetHotKey(const std::string& combination) {
    if (combination.empty()) {
        if (hotKey_) hotKey_->Unregister();
        return true;
    }
    // The old combination is released before the new text is parsed, so a text that does not
    // parse, or a failed registration, leaves no hot key at all.
    hotKey().Unregister();
    const auto combo = parseHotKey(combination);
    return combo && hotKey_->Register(*combo);
}

void DesktopIntegration::onTrayOpen() {
    Activate();
}

void DesktopIntegration::onTrayQuit() {
    // Set before close(), so that code handling the close can tell quitting from hiding.
    quitting_ = true;
    if (window_) window_->close();
    QCoreApplication::quit();
}

void DesktopIntegration::onBalloonClicked() {
    Activate();
    // "signedOut" is an id without a chat, so a click on it only brings the window forward.
    if (!lastNotificationId_.empty() && lastNotificationId_ != "signedOut")
        callApp("openChat", Value(lastNotificationId_));
}

void DesktopIntegration::onHotKeyPressed() {
    callApp("hotKey", Value());
}

void DesktopIntegration::callApp(const char* method, const Value& argument) {
    // The application's answer is ignored.
    messenger_.send(kChannel, codec::encodeMethodCall(method, argument), [](QByteArray) {});
}

QString DesktopIntegration::chimeFile() const {
    return programAsset("fenk_notify.wav");
}

}  // namespace fenk::runner
