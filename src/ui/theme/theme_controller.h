#pragma once
// The application's current theme: follows the system's light or dark
// setting unless overridden, and switches without restart. Views read colours
// through TgX::tg(view); views that cache colours watch themes().changed.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "engine/clock.h"
#include "ui/theme/theme.h"
#include "util/observable.h"

namespace fenk::ui {

enum class ThemeMode { System, Light, Dark };

class ThemeController : public QObject {
    Q_OBJECT
public:
    static ThemeController& I();

    // Installs the font and the current theme on the application and starts
    // following the system. Safe to call again.
    void install();

    // The toolkit's font list may be read (start-up waited for it): fonts
    // name only the families installed from now on, the application's too.
    void fontsReady();

    void setMode(ThemeMode mode);
    ThemeMode mode() const { return mode_; }

    Brightness brightness() const { return brightness_.get(); }
    const Theme& theme() const { return theme_; }
    // The tokens as painted right now (between two appearances while animating).
    const Tg& tokens() const { return shown_; }

    // The appearance chosen (changes once per switch).
    Observable<Brightness>& brightnessValue() { return brightness_; }
    // Bumped on every painted change, animation frames included.
    Observable<quint64> changed{0};

    // Gives a window (or stage) the theme's palette, now and after each switch.
    void adopt(QWidget* root);

    // The system's appearance: colour scheme where Qt reports it, else the
    // lightness of the platform palette.
    static Brightness systemBrightness();

    static constexpr int kAnimationMs = 200;
    static constexpr int kFrameMs = 16;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemeController();
    void resolve(bool animate);
    void applyToApplication();
    void frame();

    ThemeMode mode_ = ThemeMode::System;
    Observable<Brightness> brightness_{Brightness::Light};
    Theme theme_;
    Tg shown_;
    Tg from_;
    qint64 animStartMs_ = 0;
    TimerHandle animTimer_;
    bool installed_ = false;
    QList<QPointer<QWidget>> roots_;
};

inline ThemeController& themes() {
    return ThemeController::I();
}

// Theme access from any view.
struct TgX {
    static const Tg& tg(const QWidget* view = nullptr);
};

}  // namespace fenk::ui
