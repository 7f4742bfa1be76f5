#pragma once
// The runner's one object for desktop services: it answers the application's
// calls on the channel "fenk/desktop", calls the application back with
// "hotKey" and "openChat", and owns the tray icon, the badge, the hot key and
// the chime. Created with the main window, destroyed with it. The window and
// tray icons and the clipboard counter start after the window's first frame (start());
// a call that needs a part before then makes that part at once.
#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"
#include "runner/native_window.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

namespace fenk::runner {

class GlobalHotKey;
class NotificationSound;
class TaskbarBadge;
class TrayIcon;

class DesktopIntegration {
public:
    static constexpr char kChannel[] = "fenk/desktop";

    DesktopIntegration(QWidget* window, BinaryMessenger& messenger = BinaryMessenger::platform());
    ~DesktopIntegration();
    DesktopIntegration(const DesktopIntegration&) = delete;
    DesktopIntegration& operator=(const DesktopIntegration&) = delete;

    // Draws the badge set so far, gives the window its icon, adds the tray
    // icon and starts counting clipboard changes. The runner
    // calls it once the first frame is on screen; safe to call again.
    void start();
    bool started() const { return started_; }

    // Answers one call; every call gets exactly one reply ("captureRegion" later).
    void HandleMethodCall(const MethodCall& call, BinaryReply reply);

    void Activate();
    bool AddTrayIcon();
    void ShowNotification(const std::string& id, const std::string& title, const std::string& body);
    void SetBadge(int count);
    bool SetHotKey(const std::string& combination);
    // The tray menu's items; an empty text keeps the item's current one.
    void SetTrayTexts(const std::string& open, const std::string& quit);
    // The tray menu's items as last set.
    const std::string& trayOpenText() const { return trayOpen_; }
    const std::string& trayQuitText() const { return trayQuit_; }

    // Set by the tray's quit item: closing the window then ends the program.
    bool quitting() const { return quitting_; }
    // Whether closing the window may hide it (a tray icon can bring it back);
    // starts the desktop parts if they were not yet.
    bool canHideToTray();
    // The tray tip as last set ("Zolva" or "Zolva · N 条未读消息").
    const std::string& trayTip() const { return trayTip_; }
    const std::string& lastNotificationId() const { return lastNotificationId_; }

    // The tray's events, also reachable from tests.
    void onTrayOpen();
    void onTrayQuit();
    void onBalloonClicked();
    void onHotKeyPressed();

private:
    void callApp(const char* method, const Value& argument);
    QString chimeFile() const;
    // Each part is made on its first use.
    TrayIcon& tray();
    TaskbarBadge& badge();
    GlobalHotKey& hotKey();
    NotificationSound& sound();
    NativeWindow nativeWindow() const;

    QPointer<QWidget> window_;
    BinaryMessenger& messenger_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<TaskbarBadge> badge_;
    std::unique_ptr<GlobalHotKey> hotKey_;
    std::unique_ptr<NotificationSound> sound_;
    bool started_ = false;
    bool quitting_ = false;
    int badgeCount_ = 0;
    std::string lastNotificationId_;
    std::string trayTip_ = "Zolva";
    std::string trayOpen_ = "打开 Zolva";
    std::string trayQuit_ = "退出 Zolva";
};

}  // namespace fenk::runner
