// The translation block of a row: painted from cached text layouts like the
// text body, with its correction and retry links hit-tested.
#include "ui/chat/rows/content_block.h"
#include "ui/chat/rows/text_measure.h"

#include "services/i18n.h"
#include "util/text/text_util.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace fenk::ui::chat::rows {
namespace {

constexpr int kTrRuleAbove = 4, kTrBelow = 14, kTrGap = 4;
constexpr qreal kTrTextPx = 15.5, kTrLinkPx = 12;

// The constructor stacks the parts downwards in y: the rule, the translated text if shown, then
// one link line. paint and hit use the stored positions, all relative to the block's top left
// corner.
class TranslationBlock : public ContentBlock {
public:
    TranslationBlock(const RowTranslation& tr, int maxWidth) : shown_(tr.shown) {
        // The rule's 4 above, 1 for itself and 4 below put the first content at 9.
        int y = kTrRuleAbove + 1 + kTrGap;
        int w = 0;
        if (tr.shown == RowTranslation::Shown::done && tr.showText) {
            // One layout's worth at most, however long the translation.
            text_ = wrappedParagraph(text_util::headOf(tr.text, kTextPieceUnits), kTrTextPx, maxWidth);
            // A tail of 0, because no meta line shares the last line of a translation.
            const QSize s = text_->sizeWithTail(maxWidth, 0);
            textAt_ = QPoint(0, y);
            y += s.height();
            w = s.width();
        }
        switch (tr.shown) {
        case RowTranslation::Shown::done:
            if (tr.fixLink) {
                link_ = i18n::t("translate.fix");
                action_ = QStringLiteral("trFix");
            }
            break;
        // Loading sets a label but no action, so hit treats it as plain text.
        case RowTranslation::Shown::loading: link_ = i18n::t("translate.loading"); break;
        case RowTranslation::Shown::failed:
            link_ = i18n::t("translate.failed");
            action_ = QStringLiteral("trRetry");
            break;
        case RowTranslation::Shown::none: break;
        }
        if (!link_.isEmpty()) {
            const QFontMetrics fm(rowFont(kTrLinkPx));
            if (text_) y += 2;
            // Elided before it is measured, so linkRect_ covers exactly the text that is drawn.
            link_ = fm.elidedText(link_, Qt::ElideRight, maxWidth);
            linkRect_ = QRect(0, y, fm.horizontalAdvance(link_), fm.height());
            // QRect::bottom() is the last row inside the box, so 1 more gives the first free one:
            // top 9 and height 15 end at 23, and y becomes 24.
            y = linkRect_.bottom() + 1;
            w = std::max(w, linkRect_.width());
        }
        // At least 40 wide so the rule stays visible under short content, but never beyond
        // maxWidth.
        size_ = QSize(std::min(maxWidth, std::max(w, 40)), y + kTrBelow);
    }

    QSize size() const override { return size_; }

    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        p.save();
        QColor rule = c.text;
        rule.setAlphaF(0.2);
        p.setPen(QPen(rule, 0.5));
        // The quarter pixel centres the 0.5 pen so that it covers 4 to 4.5 below the top.
        const qreal ry = box.top() + kTrRuleAbove + 0.25;
        p.drawLine(QPointF(box.left(), ry), QPointF(box.left() + box.width(), ry));
        if (text_) {
            p.setPen(c.text);
            text_->layout.draw(&p, box.topLeft() + textAt_);
        }
        if (!link_.isEmpty()) {
            QFont f = rowFont(kTrLinkPx);
            // Only the retry link is underlined and in the error colour; the fix link looks like
            // the loading label.
            f.setUnderline(shown_ == RowTranslation::Shown::failed);
            p.setFont(f);
            p.setPen(shown_ == RowTranslation::Shown::failed ? c.error : c.secondary);
            p.drawText(linkRect_.translated(box.topLeft()), Qt::AlignLeft | Qt::AlignVCenter, link_);
        }
        p.restore();
    }

    RowHit hit(const QPoint& local) const override {
        // The link answers 4 pixels beyond its box on each side, which makes the small text easier
        // to tap.
        if (!action_.isEmpty() && linkRect_.adjusted(-4, -4, 4, 4).contains(local))
            return RowHit{true, {}, action_, {}};
        return RowHit{true, {}, {}, {}};
    }

private:
    RowTranslation::Shown shown_;
    std::shared_ptr<const WrappedParagraph> text_;
    QPoint textAt_;
    QString link_, action_;
    QRect linkRect_;
    QSize size_;
};

}  // namespace

// The block copies the state and shapes the text during construction, so tr need not outlive the
// call.
std::unique_ptr<ContentBlock> makeTranslationBlock(const RowTranslation& tr, int maxWidth) {
    return std::make_unique<TranslationBlock>(tr, maxWidth);
}

}  // namespace fenk::ui::chat::rows
