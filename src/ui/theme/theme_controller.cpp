/*
 * Decides between the light and the dark theme and carries the result to the application. The
 * mode, or the system's appearance when the mode leaves it open, gives a target brightness;
 * resolve builds that theme, and frame then fades the colour tokens towards it on a timer.
 * Standard widgets and adopted roots take the new colours in one step, while each fade step bumps
 * changed and repaints the visible windows. Until install has run, a change of mode updates the
 * controller's own state without animation and leaves the application's style sheet alone.
 */
#include "ui/theme/theme_controller.h"
#include "ui/theme/theme_choice.h"

#include <QApplication>
#include <QEvent>
#include <QStyleFactory>
#include <QStyleHints>

#include <algorithm>

#include "services/preferences.h"

namespace fenk::ui {

ThemeController& ThemeController::I() {
    static ThemeController* controller = new ThemeController();  // lives with the process
    return *controller;
}

namespace {
QString themeModeName(ThemeMode mode) {
    return mode == ThemeMode::Dark ? QStringLiteral("dark")
           : mode == ThemeMode::Light ? QStringLiteral("light")
                                      : QStringLiteral("system");
}
}  // namespace

ThemeController::ThemeController() {
    // The stored choice is read only when the variable is unset or empty. Case does not matter,
    // and a value other than "dark" or "light" leaves mode_ at its initial value.
    QByteArray forced = qgetenv("FENK_THEME").toLower();
    if (forced.isEmpty()) forced = Preferences::I().getString(kThemeModeKey).toLatin1();
    if (forced == "dark") mode_ = ThemeMode::Dark;
    if (forced == "light") mode_ = ThemeMode::Light;
    const Brightness b = mode_ == ThemeMode::Dark    ? Brightness::Dark
                         : mode_ == ThemeMode::Light ? Brightness::Light
                                                     : systemBrightness();
    brightness_.set(b);
    theme_ = buildTheme(b);
    shown_ = theme_.tg;
}

Brightness ThemeController::systemBrightness() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const auto scheme = QGuiApplication::styleHints()->colorScheme();
    if (scheme == Qt::ColorScheme::Dark) return Brightness::Dark;
    if (scheme == Qt::ColorScheme::Light) return Brightness::Light;
#endif
    // We never replace the application palette, so it stays the platform's.
    const QPalette p = QGuiApplication::palette();
    // A window colour darker than its text means a dark system: lightness 30 under text of 230
    // gives Dark.
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness()
               ? Brightness::Dark
               : Brightness::Light;
}

void ThemeController::install() {
    // Style, font, event filter and signal are set up once; a second call only makes sure that the
    // style sheet is current.
    if (!installed_) {
        installed_ = true;
        if (auto* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
        QApplication::setFont(uiFont());
        qApp->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
                [this] { resolve(true); });
#endif
    }
    // The same sheet set again would repolish every widget for nothing.
    if (qApp->styleSheet() != theme_.styleSheet) applyToApplication();
}

void ThemeController::fontsReady() {
    const QStringList named = uiFamilies();
    keepInstalledUiFamilies();
    // The font is set again only if the list really shrank, sparing the widgets a needless font
    // change.
    if (installed_ && uiFamilies() != named) QApplication::setFont(uiFont());
}

void ThemeController::setMode(ThemeMode mode) {
    mode_ = mode;
    resolve(installed_);
}

void chooseThemeMode(ThemeMode mode) {
    Preferences::I().setString(kThemeModeKey, themeModeName(mode));
    ThemeController::I().setMode(mode);
}

// A root gets the current palette at once and later ones through applyToApplication. Entries whose
// widget is gone read as null and are dropped here.
void ThemeController::adopt(QWidget* root) {
    if (!root || roots_.contains(root)) return;
    roots_.removeAll(nullptr);
    roots_.append(root);
    root->setPalette(theme_.palette);
}

bool ThemeController::eventFilter(QObject* watched, QEvent* event) {
    // System changes matter only while the mode follows the system. The event is never consumed,
    // so Qt still handles it.
    if (watched == qApp && mode_ == ThemeMode::System &&
        (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
        resolve(true);
    return false;
}

void ThemeController::resolve(bool animate) {
    const Brightness target = mode_ == ThemeMode::Dark    ? Brightness::Dark
                              : mode_ == ThemeMode::Light ? Brightness::Light
                                                          : systemBrightness();
    // Choosing Dark on a system that is already dark changes the mode but needs no new theme.
    if (target == brightness_.get()) return;
    // Starts from the colours now on screen, not from the old theme's, so a switch in the middle
    // of a fade does not jump.
    from_ = shown_;
    theme_ = buildTheme(target);
    if (installed_) applyToApplication();
    brightness_.set(target);
    animTimer_.cancel();
    if (!animate) {
        shown_ = theme_.tg;
        changed.set(changed.get() + 1);
        return;
    }
    animStartMs_ = Clock::I().nowMs();
    frame();
}

void ThemeController::frame() {
    const double t = std::clamp(double(Clock::I().nowMs() - animStartMs_) / kAnimationMs, 0.0, 1.0);
    // Eases in and out: a quarter of the time gives about 0.16 of the way, half gives 0.5. At the
    // end the theme's own tokens are taken, free of rounding from the blend.
    const double eased = t * t * (3 - 2 * t);
    shown_ = t >= 1 ? theme_.tg : Tg::lerp(from_, theme_.tg, eased);
    if (t < 1) {
        // The last frame lands exactly on the end of the animation.
        const qint64 left = animStartMs_ + kAnimationMs - Clock::I().nowMs();
        animTimer_ =
            Clock::I().singleShot(std::min<qint64>(kFrameMs, left), this, [this] { frame(); });
    }
    changed.set(changed.get() + 1);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->update();
}

void ThemeController::applyToApplication() {
    // Standard widgets switch at once through the style sheet; views that paint
    // with the tokens follow the animation frame by frame.
    qApp->setStyleSheet(theme_.styleSheet);
    roots_.removeAll(nullptr);
    for (const auto& root : roots_) root->setPalette(theme_.palette);
}

const Tg& TgX::tg(const QWidget*) {
    return ThemeController::I().tokens();
}

}  // namespace fenk::ui

#include "moc_theme_controller.cpp"
