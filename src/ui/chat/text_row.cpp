/*
 * Lays out and paints messages as plain text, either as a centred service pill or as a bubble at
 * one side. TextRowPainter::layout picks the kind, and the row's constructor does the measuring
 * for one width; height(), paint() and hitTest() then reuse those results. A new width, text,
 * sender, edited mark or failure reason therefore needs a new layout. Delivery and highlight are
 * read from the state given to paint(), so these two need just a repaint.
 */
#include "ui/chat/text_row.h"

#include "api/reply_reader.h"
#include "services/i18n.h"

#include "im/kinds/msg_rules.h"
#include "imsdk/im_types.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "util/text/text_util.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace fenk::ui::chat {

namespace {

constexpr int kRowGap = 3;       // between rows
constexpr int kSideMargin = 14;  // bubble to the list's edge
constexpr int kTextRowPadH = 12, kPadV = 7;
constexpr int kMetaWidth = 64;   // the time and ticks over the last line's right end
constexpr int kRadius = 14;
constexpr int kPlainRowUnits = 1'000;

QFont bodyFont() {
    return uiFont(15);
}
QFont smallFont() {
    return uiFont(11);
}

// Falls back to the summary for other content types and also when the text itself is empty, so
// that such a bubble isn't left blank without need.
QString bodyText(const Json& m) {
    if (api::integer(m, "contentType") == 101) {
        const QString t = msg_rules::textOf(m);
        if (!t.isEmpty()) return t;
    }
    return msg_rules::summaryOf(m, std::nullopt);
}

// Wraps text at width; answers the height and the last line's width.
std::pair<int, qreal> wrap(QTextLayout& layout, int width) {
    QTextOption option;
    // Breaks between words where it can and inside a word where it must, so a long unbroken string
    // stays within the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0, lastWidth = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // Overwritten for each line, so after the loop it holds the last line's width, which
        // decides where the time goes.
        lastWidth = line.naturalTextWidth();
    }
    layout.endLayout();
    return {int(std::ceil(y)), lastWidth};
}

// Both read states give the same ticks. An empty result tells paint() to reserve no room for them.
QString ticks(Delivery d) {
    switch (d) {
    case Delivery::sending: return QStringLiteral("🕓");
    case Delivery::sent: return QStringLiteral("✓");
    case Delivery::read:
    case Delivery::allRead: return QStringLiteral("✓✓");
    case Delivery::failed: return QStringLiteral("!");
    case Delivery::none: break;
    }
    return {};
}

class ServiceRow : public RowLayout {
public:
    ServiceRow(const QString& text, int width) : text_(text) {
        const QFontMetrics fm(uiFont(12));
        box_ = fm.boundingRect(QRect(0, 0, std::max(40, width - 80), 1000),
                               Qt::AlignCenter | Qt::TextWordWrap, text_);
        // Padding of 5 above and below the text inside the pill, and a margin of 6 outside it.
        // Text 16 high gives a pill of 26 and a row of 38. paint() repeats these numbers and the
        // font, so they must change together.
        height_ = box_.height() + 2 * 5 + 2 * 6;
    }
    int height() const override { return height_; }
    void paint(QPainter& p, const QRect& rect, const RowState&) const override {
        const Tg& tg = TgX::tg();
        const int w = box_.width() + 24;
        const QRect pill(rect.center().x() - w / 2, rect.top() + 6, w, box_.height() + 10);
        p.setPen(Qt::NoPen);
        p.setBrush(tg.capsule);
        p.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        p.setPen(tg.onAccent);
        p.setFont(uiFont(12));
        p.drawText(pill, Qt::AlignCenter | Qt::TextWordWrap, text_);
    }

private:
    QString text_;
    QRect box_;
    int height_ = 0;
};

class BubbleRow : public RowLayout {
public:
    BubbleRow(const Json& m, const RowState& state, int width) : mine_(state.mine) {
        // The bubble takes up to 72% of the width, held between 120 and 560. A width of 400 gives
        // 288 and a text width of 264; a width of 1000 gives 720, cut to 560.
        const int maxBubble = std::max(120, std::min(int(width * 0.72), 560));
        const int inner = maxBubble - 2 * kTextRowPadH;
        if (state.showSender) {
            sender_ = api::str(m, "senderNickname");
            if (sender_.isEmpty()) sender_ = api::str(m, "sendID");
        }
        // Uses the creation time when there is no send time; without either the time stays empty.
        const qint64 t = api::integer(m, "sendTime") > 0 ? api::integer(m, "sendTime")
                                                           : api::integer(m, "createTime");
        time_ = t > 0 ? QDateTime::fromMSecsSinceEpoch(t).toString("HH:mm") : QString();
        if (state.edited) time_ = i18n::t("chat.edited") + QLatin1Char(' ') + time_;
        // The plain row has no "show more": a long text shows its head only.
        text_.setText(text_util::headOf(bodyText(m), kPlainRowUnits));
        text_.setFont(bodyFont());
        auto [h, last] = wrap(text_, inner);
        qreal widest = 0;
        for (int i = 0; i < text_.lineCount(); ++i)
            widest = std::max(widest, text_.lineAt(i).naturalTextWidth());
        int contentW = int(std::ceil(widest));
        int contentH = h;
        // The meta line sits over the last line's end; it gets its own line
        // when the text leaves no room for it.
        if (last + kMetaWidth > inner) {
            // With inner at 264, a last line of 220 needs 284 and comes here. One of 100 needs
            // 164, so the time shares its line and the content becomes at least 164 wide.
            contentH += QFontMetrics(smallFont()).height();
        } else {
            contentW = std::max(contentW, int(std::ceil(last)) + kMetaWidth);
        }
        // Also serves as the flag for a sender line: zero means none, and the text then starts
        // right below the padding.
        senderH_ = sender_.isEmpty() ? 0 : QFontMetrics(uiFont(13, 600)).height() + 2;
        if (senderH_)
            contentW = std::max(contentW, QFontMetrics(uiFont(13, 600)).horizontalAdvance(sender_));
        // Keeps the bubble within its maximum, which a long sender name could otherwise exceed.
        contentW = std::min(contentW, inner);
        // Relative to the row's top left corner. paint() shifts it to the row's place, and
        // hitTest() compares it with a point in the same coordinates.
        bubble_ = QRect(0, kRowGap, contentW + 2 * kTextRowPadH, contentH + senderH_ + 2 * kPadV);
        bubble_.moveLeft(mine_ ? width - kSideMargin - bubble_.width() : kSideMargin);
        if (!state.failReason.isEmpty()) reasonH_ = QFontMetrics(uiFont(12)).height() + 2;
        // QRect::bottom() is the last pixel inside, hence the 1. A bubble 40 high starts at 3 and
        // ends at 42, so without a reason the row is 46 high.
        height_ = bubble_.bottom() + 1 + reasonH_ + kRowGap;
    }

    int height() const override { return height_; }

    void paint(QPainter& p, const QRect& rect, const RowState& state) const override {
        const Tg& tg = TgX::tg();
        // Covers the full row and must be painted before the bubble, which lies on top of it.
        if (state.highlight) p.fillRect(rect, QColor(tg.accent.red(), tg.accent.green(), tg.accent.blue(), 46));
        const QRect b = bubble_.translated(rect.topLeft());
        p.setPen(Qt::NoPen);
        p.setBrush(mine_ ? tg.bubbleOut : tg.bubbleIn);
        p.drawRoundedRect(b, kRadius, kRadius);
        const QColor text = mine_ ? tg.bubbleOutText : tg.bubbleInText;
        const QColor meta = mine_ ? tg.bubbleOutMeta : tg.bubbleInMeta;
        if (senderH_) {
            p.setPen(tg.accent);
            p.setFont(uiFont(13, 600));
            // drawText with a point places the baseline there, not the top, so the font's ascent
            // is added.
            p.drawText(QPoint(b.left() + kTextRowPadH, b.top() + kPadV + QFontMetrics(p.font()).ascent()),
                       sender_);
        }
        p.setPen(text);
        text_.draw(&p, QPointF(b.left() + kTextRowPadH, b.top() + kPadV + senderH_));
        QString metaText = time_;
        const QString tick = mine_ ? ticks(state.delivery) : QString();
        p.setFont(smallFont());
        const QFontMetrics fm(p.font());
        // Time and ticks are placed from the right, and the width includes a gap of 3. With right
        // at 250 and ticks 12 wide, the ticks run from 238 to 250 and the time ends at 235.
        const int tickW = tick.isEmpty() ? 0 : fm.horizontalAdvance(tick) + 3;
        const int baseline = b.bottom() - kPadV + 2;
        const int timeW = fm.horizontalAdvance(metaText);
        const int right = b.right() - kTextRowPadH + 4;
        p.setPen(meta);
        p.drawText(QPoint(right - tickW - timeW, baseline), metaText);
        if (!tick.isEmpty()) {
            const bool read = state.delivery == Delivery::read || state.delivery == Delivery::allRead;
            p.setPen(state.delivery == Delivery::failed ? tg.danger
                     : read                             ? tg.readTickOut
                                                        : meta);
            p.drawText(QPoint(right - tickW + 3, baseline), tick);
        }
        // Tests the height reserved by the constructor, not the state, so a reason that appears
        // later isn't drawn until the row is laid out again.
        if (reasonH_) {
            p.setPen(tg.danger);
            p.setFont(uiFont(12));
            const QRect r(rect.left() + kSideMargin, b.bottom() + 2, rect.width() - 2 * kSideMargin,
                          reasonH_);
            p.drawText(r, (mine_ ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       state.failReason);
        }
    }

    RowHit hitTest(const QPoint& local) const override {
        return RowHit{bubble_.contains(local), {}};
    }

private:
    bool mine_;
    QString sender_, time_;
    mutable QTextLayout text_;
    QRect bubble_;
    int senderH_ = 0, reasonH_ = 0, height_ = 0;
};

}  // namespace

bool isServiceRow(const imsdk::ImMessage& message) {
    const int type = message.contentType();
    return type >= 1000;
}

std::unique_ptr<RowLayout> TextRowPainter::layout(const imsdk::ImMessage& message,
                                                  const RowState& state, int width) const {
    if (isServiceRow(message)) {
        // An empty user id gives a default Me, so the service text can be built without knowing
        // who is reading.
        const kinds::Me me = state.me.isEmpty() ? kinds::Me() : kinds::Me(state.me);
        return std::make_unique<ServiceRow>(msg_rules::serviceText(message.json(), me), width);
    }
    return std::make_unique<BubbleRow>(message.json(), state, width);
}

}  // namespace fenk::ui::chat
