#pragma once
// One paragraph of bot markup: styled runs in a QTextLayout at a fixed line
// step, with the spans a click can hit (spoilers, links, bare addresses).
#include "api/records/bot_payload.h"

#include <QColor>
#include <QTextLayout>

class QPainter;

namespace fenk::ui::chat::botui {

struct BotSpan {
    int start = 0, length = 0;
    QStringList styles;
    QString link;  // a text link of the bot
    QString bare;  // an address found in plain text
    bool has(const char* style) const { return styles.contains(QLatin1String(style)); }
};

QFont botCodeFont(qreal px);

class BotMarkupPara {
public:
    // wrapWidth <= 0: never wrapped (code).
    BotMarkupPara(const QList<BotRun>& runs, qreal px, qreal lineFactor, int wrapWidth,
                  bool plainCode = false);

    int lineCount() const { return layout_.lineCount(); }
    qreal step() const { return step_; }
    // Height of the first `lines` lines (all when -1).
    int height(int lines = -1) const;
    qreal widest() const { return widest_; }
    qreal lastWidth() const { return last_; }

    struct Colors {
        QColor fg, link;
        bool revealed = false;
        bool operator==(const Colors&) const = default;
    };
    // Draws the first `lines` lines (all when -1); with cutLast the last drawn
    // line stops at cutWidth and ends in an ellipsis.
    void paint(QPainter& p, QPointF at, const Colors& c, int lines = -1, int cutWidth = -1) const;
    // The span under a point relative to the paragraph, if any.
    const BotSpan* spanAt(QPointF local, int lines = -1) const;

private:
    // Lays the lines out with every look in the formats (drawn selections
    // would repaint whole runs over their neighbours); again when colours change.
    void layOut(const Colors& c) const;

    QString text_;
    QList<BotSpan> spans_;
    mutable QTextLayout layout_;
    mutable Colors laidFor_;
    int wrapWidth_ = 0;
    bool plainCode_ = false;
    qreal px_ = 16, step_ = 20;
    mutable qreal widest_ = 0, last_ = 0;
};

}  // namespace fenk::ui::chat::botui
