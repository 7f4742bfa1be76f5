// The application style sheet: the component rules of the theme, written once
// from the tokens so every standard widget follows the appearance.
#include <QString>

#include "ui/theme/tokens.h"

namespace fenk::ui {
namespace {

// Writes a colour in the form the rules take, rgba with four whole numbers. Alpha stays on the 0
// to 255 scale: the light textMain at an opacity of 0.06 becomes rgba(31,27,26,15).
QString css(const QColor& c) {
    // Each arg() call fills the lowest numbered slot still open, so the calls must stay in red,
    // green, blue, alpha order.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// Sets the opacity outright instead of scaling it, so a translucent colour would lose its own
// alpha. The tokens passed in below are opaque in both palettes. The parameter is a copy, which
// leaves the caller's token untouched.
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

// Slots are written as @token@ so the rules below read like plain CSS.
const char* kRules = R"(
QWidget { color: @textMain@; }
QLabel { background: transparent; }
QLabel[role="title"] { font-size: 17px; font-weight: 600; }
QLabel[role="headline"] { font-size: 20px; font-weight: 600; }
QLabel[role="soft"] { color: @textSoft@; }
QLabel[role="muted"] { color: @textMuted@; font-size: 13px; }
QLabel[role="danger"] { color: @danger@; }
QLabel[role="display"] { font-size: 24px; font-weight: 600; }
*[surface="bg"] { background: @bg@; }
*[surface="grouped"] { background: @bgGrouped@; }
*[surface="chat"] { background: @chatBg@; }
*[surface="fill"] { background: @fill@; border-radius: 14px; }
*[surface="card"] { background: @bg@; border: 1px solid @line@; border-radius: 14px; }
QWidget#appBar { background: @bg@; border: none; border-bottom: 1px solid @line@; }
QLabel#appBarTitle { font-size: 17px; font-weight: 600; color: @textMain@; }
QFrame[role="divider"] { background: @line@; border: none; min-height: 1px; max-height: 1px; }

QPushButton {
  background: @accent@; color: @onAccent@; border: none; border-radius: 20px;
  min-height: 40px; padding: 0 22px; font-size: 15px; font-weight: 600;
}
QPushButton:hover { background: @accentHover@; }
QPushButton:pressed { background: @accentPressed@; }
QPushButton:disabled { background: @fill@; color: @textMuted@; }
QPushButton[variant="tonal"] { background: @fill@; color: @textMain@; }
QPushButton[variant="tonal"]:hover, QPushButton[variant="outlined"]:hover,
QPushButton[variant="text"]:hover, QPushButton[variant="danger"]:hover { background: @hover@; }
QPushButton[variant="outlined"] { background: transparent; color: @textMain@; border: 1px solid @line@; }
QPushButton[variant="text"] { background: transparent; color: @accent@; padding: 0 14px; }
QPushButton[variant="danger"] { background: transparent; color: @danger@; padding: 0 14px; }
QPushButton[variant="plain"] { background: transparent; color: @textSoft@; padding: 0 14px; font-weight: 500; }
QPushButton[variant="plain"]:hover { background: @hover@; }
QPushButton[variant="fab"] { border-radius: 24px; min-height: 48px; padding: 0 20px; }
QPushButton[variant="chip"] {
  background: @fill@; color: @textMain@; border-radius: 10px; min-height: 32px;
  padding: 0 12px; font-size: 14px; font-weight: 400;
}
QPushButton[variant="chip"]:checked { background: @accent@; color: @onAccent@; }
/* The sign-in pages' text buttons; after the QPushButton rules above, which they
   outrank (QPushButton:pressed has their base rules' weight: the later wins). */
QPushButton[textButton="link"], QPushButton[textButton="linkPlain"], QPushButton[textButton="code"] {
  background: transparent; color: @accent@; border: none; border-radius: 18px;
}
QPushButton[textButton="linkPlain"] { color: @textSoft@; }
/* Regular weight: 500 drew the same regular face (the UI fonts have no 500
   face) through a font of its own; 400 shares the fields' 15 px font. */
QPushButton[textButton="link"], QPushButton[textButton="linkPlain"] {
  min-height: 36px; padding: 0 14px; font-size: 15px; font-weight: 400;
}
QPushButton[textButton="code"] { min-height: 34px; padding: 0 10px; font-size: 14px; }
QPushButton[textButton="link"]:hover, QPushButton[textButton="linkPlain"]:hover,
QPushButton[textButton="code"]:hover { background: @hover@; }
QPushButton[textButton="link"]:disabled, QPushButton[textButton="linkPlain"]:disabled,
QPushButton[textButton="code"]:disabled { background: transparent; color: @textMuted@; }
QToolButton { background: transparent; border: none; border-radius: 18px; padding: 6px; color: @textMain@; }
QToolButton:hover { background: @hover@; }
QToolButton:pressed { background: @fill@; }

QLineEdit {
  background: transparent; border: none; border-bottom: 1px solid @line@;
  border-top-left-radius: 4px; border-top-right-radius: 4px;
  padding: 8px 2px 8px 2px; font-size: 15px;
  selection-background-color: @selection@; selection-color: @textMain@;
}
QLineEdit:focus { border-bottom: 2px solid @accent@; padding-bottom: 7px; }
QTextEdit, QPlainTextEdit {
  background: transparent; border: none; font-size: 15px;
  selection-background-color: @selection@; selection-color: @textMain@;
}
QCheckBox { spacing: 10px; }
QCheckBox::indicator { width: 16px; height: 16px; border-radius: 5px; border: 2px solid @textMuted@; }
QCheckBox::indicator:checked { background: @accent@; border-color: @accent@; }
QRadioButton:disabled, QCheckBox:disabled { color: @textMuted@; }
QProgressBar { background: @fill@; border: none; border-radius: 2px; max-height: 4px; color: transparent; }
QProgressBar::chunk { background: @accent@; border-radius: 2px; }

QScrollArea, QAbstractScrollArea { background: transparent; border: none; }
QListView, QTreeView, QTableView {
  background: @bg@; border: none; outline: 0;
  selection-background-color: @bubbleOut@; selection-color: @textMain@;
}
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: @scroll@; border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QTabBar::tab {
  background: transparent; color: @textMuted@; font-size: 15px; padding: 10px 14px;
  border: none; border-bottom: 2px solid transparent;
}
QTabBar::tab:selected { color: @textMain@; font-weight: 600; border-bottom: 2px solid @accent@; }
QTabWidget::pane { border: none; border-top: 1px solid @line@; }

QMenu { background: @bg@; border: 1px solid @line@; border-radius: 14px; padding: 6px; }
QMenu::item { padding: 8px 16px; border-radius: 8px; color: @textMain@; }
QMenu::item:selected { background: @fill@; }
QToolTip { background: @textMain@; color: @bg@; border: none; border-radius: 8px; padding: 6px 10px; font-size: 12px; }
)";

}  // namespace

// Fills the slots of kRules with the colours of t and returns the finished sheet. It depends on
// nothing but t, so blended tokens work as well as the two fixed palettes. A rule may use a slot
// only if its name is in the list below or in Tg::fields(); an unknown one would stay in the sheet
// as literal @name@ text.
QString themeStyleSheet(const Tg& t) {
    // A thin veil of the text colour works in both appearances: near-black text darkens a light
    // surface a little, near-white text lightens a dark one. Being translucent, it lets the
    // surface behind the widget show through.
    const QColor hover = withAlpha(t.textMain, 0.06);
    // Shades derived from the tokens, so that a new palette needs no values for them. Hover and
    // pressed move the accent 10 and 20 percent toward the colour of its own text: the light
    // accent (200,58,39) with white gives (206,78,61) and then (211,97,82), while in the dark
    // palette the same steps darken it. These names must differ from those in Tg::fields(), since
    // this list is substituted first and would win.
    const QList<std::pair<QString, QColor>> extra = {
        {"accentHover", mixColor(t.accent, t.onAccent, 0.10)},
        {"accentPressed", mixColor(t.accent, t.onAccent, 0.20)},
        {"hover", hover},
        {"selection", withAlpha(t.accent, 0.25)},
        {"scroll", withAlpha(t.textMuted, 0.35)},
    };
    // Works on a fresh copy, so the template keeps its slots for the next theme. Only slot text
    // changes from here on; the rules keep their order, which decides between selectors of equal
    // weight.
    QString out = QString::fromUtf8(kRules);
    // The closing @ is part of the search text, so the shorter @accent@ can't match inside
    // @accentHover@, nor @bg@ inside @bgGrouped@. That is why the order of the replacements
    // doesn't matter. The inserted rgba() text holds no @, so a later pass can't alter it.
    for (const auto& [name, colour] : extra) out.replace('@' + name + '@', css(colour));
    // Goes through the field table, so a token added there becomes usable in the rules with no
    // change here. Tokens that no rule mentions, such as readTick, simply replace nothing.
    for (const auto& f : Tg::fields())
        out.replace('@' + QString::fromLatin1(f.name) + '@', css(t.*f.member));
    return out;
}

}  // namespace fenk::ui
