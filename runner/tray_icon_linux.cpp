// QSystemTrayIcon where the desktop has a tray host; without one, balloons
// appear as our own popup so notifications are not lost.
#include "runner/tray_icon.h"

#include "runner/badge_painter.h"
#include "runner/balloon_popup.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

namespace fenk::runner {
namespace {

// Cut to n UTF-16 units without splitting a surrogate pair.
QString cutUnits(const QString& text, int n) {
    if (text.size() <= n) return text;
    // If the last unit kept is the first half of a pair, it goes too: a 64-unit title with a high
    // surrogate at index 62 is cut to 62 units, not 63.
    if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

}  // namespace

// Members are destroyed in reverse order, so the tray icon goes before the menu it shows and the
// events its signals call.
struct TrayIcon::Impl {
    TrayEvents events;
    QMenu menu;
    QAction* open = nullptr;
    QAction* quit = nullptr;
    std::unique_ptr<QSystemTrayIcon> icon;
    // Becomes null by itself when the popup is deleted.
    QPointer<BalloonPopup> popup;
    int badge = 0;
};

TrayIcon::TrayIcon(NativeWindow, TrayEvents events) : d_(std::make_unique<Impl>()) {
    d_->events = std::move(events);
    // Until the application's language is known: the built-in pack's texts.
    d_->open = d_->menu.addAction(QString::fromUtf8("打开 Zolva"));
    QObject::connect(d_->open, &QAction::triggered, [this] { d_->events.open(); });
    d_->menu.addSeparator();
    d_->quit = d_->menu.addAction(QString::fromUtf8("退出 Zolva"));
    QObject::connect(d_->quit, &QAction::triggered, [this] { d_->events.quit(); });
}

void TrayIcon::setMenuTexts(const std::string& open, const std::string& quit) {
    // An empty text leaves the item's present wording.
    if (!open.empty()) d_->open->setText(QString::fromStdString(open));
    if (!quit.empty()) d_->quit->setText(QString::fromStdString(quit));
}

TrayIcon::~TrayIcon() {
    // The popup's click callback refers to this object, so it is closed along with it.
    if (d_->popup) d_->popup->close();
}

bool TrayIcon::Add() {
    // Nothing is created without a tray host, so a later call can still succeed.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    // Built once; a repeated call only shows the icon again and does not connect the signals
    // twice.
    if (!d_->icon) {
        d_->icon = std::make_unique<QSystemTrayIcon>(programIcon(d_->badge));
        d_->icon->setToolTip("Zolva");
        d_->icon->setContextMenu(&d_->menu);
        QObject::connect(d_->icon.get(), &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             // Only a plain click opens the window; other reasons, such as the
                             // request for the context menu, are ignored here.
                             if (reason == QSystemTrayIcon::Trigger) d_->events.open();
                         });
        QObject::connect(d_->icon.get(), &QSystemTrayIcon::messageClicked,
                         [this] { d_->events.balloonClicked(); });
    }
    d_->icon->show();
    return d_->icon->isVisible();
}

bool TrayIcon::isAdded() const {
    return d_->icon && d_->icon->isVisible();
}

bool TrayIcon::canRestoreWindow() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::ShowBalloon(const std::string& title, const std::string& body) {
    const QString t = cutUnits(QString::fromStdString(title), kTitleUnits);
    QString b = cutUnits(QString::fromStdString(body), kBodyUnits);
    if (b.isEmpty()) b = " ";
    // The desktop's own balloon needs both a visible icon and message support; otherwise the popup
    // takes over.
    if (isAdded() && QSystemTrayIcon::supportsMessages()) {
        d_->icon->showMessage(t, b, programIcon(), BalloonPopup::kVisibleMs);
        return;
    }
    // A popup still on screen gets the new texts in place, so balloons do not pile up; one no
    // longer visible is closed and replaced.
    if (d_->popup && d_->popup->isVisible()) {
        d_->popup->setTexts(t, b);
    } else {
        if (d_->popup) d_->popup->close();
        d_->popup = new BalloonPopup(t, b, [this] { d_->events.balloonClicked(); });
    }
    d_->popup->popUp();
}

void TrayIcon::setTip(const std::string& tip) {
    if (d_->icon) d_->icon->setToolTip(cutUnits(QString::fromStdString(tip), kTipUnits));
}

void TrayIcon::setBadgeCount(int count) {
    // The same text is the same icon: nothing to paint again.
    const bool same = badgeText(count) == badgeText(d_->badge);
    // Kept even without an icon, because Add() draws its first icon from this count.
    d_->badge = count;
    if (d_->icon && !same) d_->icon->setIcon(programIcon(count));
}

}  // namespace fenk::runner
