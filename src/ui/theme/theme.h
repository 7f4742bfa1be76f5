#pragma once
// A built theme: the tokens of one appearance and what Qt needs from them
// (palette, application style sheet). buildTheme makes one per appearance.
#include <QFont>
#include <QPalette>
#include <QString>

#include "ui/theme/tokens.h"

namespace fenk::ui {

struct Theme {
    Brightness brightness = Brightness::Light;
    Tg tg;
    QPalette palette;
    QString styleSheet;
};

Theme buildTheme(Brightness brightness);

// Fonts of the application: Noto first, then the platform's UI faces.
QFont uiFont(qreal pixelSize = 14, int weight = 400);

// Metrics that screens share, so views line up without literals of their own.
namespace metrics {
constexpr int kAppBarHeight = 52;
constexpr int kNavBarHeight = 62;
constexpr int kButtonHeight = 40;
constexpr int kListPaddingH = 20;
constexpr int kListTitleGap = 14;
constexpr int kDialogRadius = 20;
constexpr int kSheetRadius = 20;
constexpr int kMenuRadius = 14;
constexpr int kCardRadius = 14;
constexpr int kChipRadius = 10;
}  // namespace metrics

}  // namespace fenk::ui
