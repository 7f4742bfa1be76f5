#pragma once
// Drawing shared by every row kind: the side colours, the bubble outline, the
// meta line (pin, edited, time, ticks), the centred pill line, the quote box
// and the small icons, painted rather than loaded so they follow the theme.
#include "ui/chat/row_painter.h"
#include "ui/chat/rows/row_rules.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace fenk::ui::chat::rows {

// The colours of one bubble side, read from the theme at paint time.
struct SideColors {
    QColor fill, text, secondary, link, accent, error;
    QColor readTick;  // two highlighted checks when everyone read it
};
SideColors sideColors(bool own);

QFont rowFont(qreal px, int weight = 400);
// "HH:mm" in local time, as timeline::timeLabel, without a zone look-up per call.
QString rowTimeLabel(qint64 ms);

void paintBubble(QPainter& p, const QRectF& r, const QColor& fill, const Corners& corners);

// The meta line: its size and painting at a top-left point.
struct MetaLine {
    QString time;
    bool edited = false, pinned = false, onMedia = false;
    Delivery delivery = Delivery::none;
    QSize size() const;
    void paint(QPainter& p, QPoint topLeft, const SideColors& c, bool own) const;
};
MetaLine metaOf(const imsdk::ImMessage& m, const RowState& state, bool onMedia);

// A centred pill line; with an action label, the label follows underlined.
struct PillLine {
    QString text, actionLabel;
    int height(int width) const;
    QRect pillRect(const QRect& row) const;
    QRect actionRect(const QRect& row) const;
    void paint(QPainter& p, const QRect& row) const;
};

enum class Icon { file, play, pause, picture, brokenPicture, pin, locationPin, clock, check, checks, error };
void paintIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& color);

// A ring of progress (fraction 0..1), or a spinning arc when indeterminate.
void paintRing(QPainter& p, const QRectF& box, const QColor& color, double fraction,
               bool indeterminate, qreal stroke = 3);

// Text cut to a number of lines with an ellipsis; returns the height used.
int paintClipped(QPainter& p, const QRect& box, const QFont& font, const QColor& color,
                 const QString& text, int maxLines);
int clippedHeight(const QFont& font, const QString& text, int width, int maxLines);

}  // namespace fenk::ui::chat::rows
