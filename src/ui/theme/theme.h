#pragma once
// A built theme: the tokens of one appearance and what Qt needs from them
// (palette, application style sheet). buildTheme makes one per appearance.
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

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

// The families uiFont names, in order of preference.
const QStringList& uiFamilies();

// Of the wanted families, those in the system's list, in the wanted order; all
// of the wanted when the system has none of them. The system's list may spell
// a family in another case or with its foundry ("Family [Foundry]").
QStringList installedFamilies(const QStringList& wanted, const QStringList& system);

// From now on uiFont names only the families the system has. For a family it
// lacks, the toolkit sorts a fallback list of its own before trying the next,
// and when a glyph is missing it stands in the system's substitute for that
// family ahead of the families named after it (so a symbol could be drawn by a
// plain face ahead of the emoji face). Reads the toolkit's font list.
void keepInstalledUiFamilies();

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
