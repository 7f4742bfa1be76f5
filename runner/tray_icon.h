#pragma once
// The notification-area icon: the way back to a hidden window, the only way to
// quit, and the place where the application's notifications pop up.
#include "runner/native_window.h"

#include <functional>
#include <memory>
#include <string>

namespace fenk::runner {

struct TrayEvents {
    std::function<void()> open;            // menu "open", a click on the icon
    std::function<void()> quit;            // menu "quit"
    std::function<void()> balloonClicked;  // the user clicked a balloon
};

class TrayIcon {
public:
    static constexpr int kTitleUnits = 63;
    static constexpr int kBodyUnits = 255;
    static constexpr int kTipUnits = 127;

    TrayIcon(NativeWindow owner, TrayEvents events);
    ~TrayIcon();  // removes the icon
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Adds the icon (again); true when it is shown.
    bool Add();
    bool isAdded() const;
    // Whether the desktop has a notification area that can bring a hidden
    // window back.
    bool canRestoreWindow() const;
    // UTF-8 texts, cut to the platform's limits; an empty body shows as a blank line.
    void ShowBalloon(const std::string& title, const std::string& body);
    // The tip ("Zolva" or "Zolva · N 条未读消息").
    void setTip(const std::string& tip);
    // The unread count where the badge is drawn on the tray icon itself.
    void setBadgeCount(int count);
    // The menu's two items in the application's language (UTF-8).
    void setMenuTexts(const std::string& open, const std::string& quit);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace fenk::runner
