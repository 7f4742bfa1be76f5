#pragma once
// The navigation bar's look, and its blend toward the dark translucent bar
// used over full-screen video (the narrow home layout's short-video pane).
#include <QColor>

#include "ui/theme/tokens.h"

class QWidget;

namespace fenk::ui {

struct NavBarItemStyle {
    qreal iconSize = 0;   // 0: not set (24 is used)
    QColor iconColor;     // invalid: not set
    qreal labelSize = 0;  // 0: not set (11 is used)
    QColor labelColor;
    int labelWeight = 400;
};

struct NavBarTheme {
    QColor background;  // invalid: not set
    NavBarItemStyle selected;
    NavBarItemStyle unselected;
};

// The bar of the given tokens: background bg, accent when selected.
NavBarTheme navBarTheme(const Tg& tg);
// base moved toward the video bar by t in [0, 1].
NavBarTheme videoNavBarTheme(const NavBarTheme& base, double t);

// Fade of video overlays in ms: 250, or 0 when the platform asks for fewer animations.
int videoFadeOf(const QWidget* view);

}  // namespace fenk::ui
