#pragma once
// The application's colours, once, for a light and a dark appearance. Every
// screen takes its colours from these tokens (TgX::tg), never from literals.
#include <QColor>

#include <array>

namespace fenk::ui {

enum class Brightness { Light, Dark };

struct Tg {
    QColor accent;        // primary buttons, links, selections, selected tab
    QColor onAccent;      // text and icons on accent
    QColor badge;         // counters, story rings, timeline marks
    QColor onBadge;       // text on badge
    QColor textMain;      // main text and icons
    QColor textSoft;      // list icons, secondary labels
    QColor textMuted;     // hints, subtitles, unselected items, outlines
    QColor line;          // dividers, borders, input underlines
    QColor fill;          // chips, tool buttons, tiles, progress tracks
    QColor danger;        // errors and destructive actions
    QColor capsule;       // translucent capsule over the chat background
    QColor bubbleIn;      // others' bubbles and cards
    QColor bubbleInText;  //
    QColor bubbleInMeta;  // time and status in bubbleIn
    QColor bubbleOut;     // the user's own bubbles, highlighted rows
    QColor bubbleOutText;
    QColor bubbleOutMeta;
    QColor bg;           // scaffold, app bar, dialogs, sheets, menus, cards
    QColor bgGrouped;    // grouped lists and settings pages
    QColor chatBg;       // chat screen and its empty pane
    QColor readTick;     // read double tick outside the user's bubble
    QColor readTickOut;  // read double tick in the user's bubble
    QColor badgeMuted;   // muted chat badge, unselected folder tab badge
    QColor onBadgeMuted;

    static const Tg& light();
    static const Tg& dark();
    static const Tg& of(Brightness b) { return b == Brightness::Dark ? dark() : light(); }

    // Every token with its name, in declaration order (tests, debugging).
    struct Field {
        const char* name;
        QColor Tg::*member;
    };
    static const std::array<Field, 24>& fields();

    // Each colour moved from a toward b by t in [0, 1] (theme animation).
    static Tg lerp(const Tg& a, const Tg& b, double t);

    bool operator==(const Tg&) const = default;
};

// White on dark colours, the light text colour on light ones (WCAG luminance).
QColor onColor(const QColor& c);
// Linear blend of a toward b by t, channels including alpha.
QColor mixColor(const QColor& a, const QColor& b, double t);

}  // namespace fenk::ui
