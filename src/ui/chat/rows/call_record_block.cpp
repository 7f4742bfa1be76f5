// The bubble of a one-to-one call record: a round badge with a handset or a
// camera and the record's text; a tap calls the peer again.
#include "ui/chat/rows/call_record_block.h"
#include "ui/chat/rows/text_measure.h"

#include "calls/call_record.h"
#include "imsdk/im_types.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

namespace fenk::ui::chat::rows {
// A handset, or a camera for a video record, drawn in a 16 px box.
void paintCallIcon(QPainter& p, const QRectF& box, bool video, const QColor& color) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (video) {
        p.drawRoundedRect(QRectF(box.left(), box.top() + 4, 10.5, 8), 1.5, 1.5);
        QPainterPath lens;
        lens.moveTo(box.left() + 11.5, box.top() + 8);
        lens.lineTo(box.right(), box.top() + 4.5);
        lens.lineTo(box.right(), box.top() + 11.5);
        lens.closeSubpath();
        p.drawPath(lens);
    } else {
        // A handset: a bent grip with an ear and a mouth piece at its ends.
        const QRectF ring(box.left() + 2, box.top() + 2, 12, 12);
        p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(ring, 135 * 16, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const QPointF c = ring.center();
        const qreal r = ring.width() / 2;
        for (qreal deg : {135.0, 315.0}) {
            const qreal a = qDegreesToRadians(deg);
            p.drawEllipse(QPointF(c.x() + r * std::cos(a), c.y() - r * std::sin(a)), 2.6, 2.6);
        }
    }
    p.restore();
}

namespace {

constexpr int kBadge = 28;

class CallRecordBlock : public ContentBlock {
public:
    CallRecordBlock(const calls::CallRecord& record, bool mine, int maxWidth)
        : record_(record), missed_(calls::call_record::callMissedForMe(record, mine)) {
        text_ = calls::call_record::callRecordText(record, mine);
        textW_ = std::min(std::max(40, maxWidth - kBadge - 8 - 56), rowTextAdvance(15, 400, text_) + 1);
        // Room after the text for the time and ticks the row draws at the end.
        box_ = QSize(kBadge + 8 + textW_ + 56, kBadge);
    }
    QSize size() const override { return box_; }
    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        const QColor icon = missed_ ? c.error : c.accent;
        QColor tint = icon;
        tint.setAlphaF(0.15);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        const QRectF badge(box.left(), box.top(), kBadge, kBadge);
        p.drawEllipse(badge);
        paintCallIcon(p, QRectF(badge.center() - QPointF(8, 8), QSizeF(16, 16)), record_.kind == QLatin1String("video"), icon);
        p.setFont(rowFont(15));
        p.setPen(missed_ ? c.error : c.text);
        const QFontMetrics fm(rowFont(15));
        p.drawText(QRect(box.left() + kBadge + 8, box.top(), textW_, kBadge), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(text_, Qt::ElideRight, textW_));
        p.restore();
    }
    RowHit hit(const QPoint&) const override { return RowHit{true, {}, QStringLiteral("callcard"), record_.kind}; }

private:
    calls::CallRecord record_;
    bool missed_;
    QString text_;
    int textW_ = 0;
    QSize box_;
};

}  // namespace

std::unique_ptr<ContentBlock> makeCallRecordCard(const BlockEnv& env) {
    const auto record = calls::call_record::callRecordOf(env.message.json());
    if (!record) return nullptr;
    return std::make_unique<CallRecordBlock>(*record, env.own, env.maxWidth);
}

}  // namespace fenk::ui::chat::rows
