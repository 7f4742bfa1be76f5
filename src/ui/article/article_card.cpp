/*
 * Lays out and paints an article message as a card of fixed width: an optional cover, a clipped
 * title, an optional summary and a footer line. The constructor measures everything once and
 * stores offsets from the top of the card, which paint adds to the box it is given. Fonts, widths
 * and line limits must therefore stay the same in both places, or text is cut or overlaps.
 * makeArticleCard is the way in and falls back to plain link text when the message holds no
 * readable article.
 */
#include "ui/article/article_card.h"

#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/text_measure.h"

#include "im/kinds/rich.h"
#include "imsdk/im_types.h"
#include "media/media_rules.h"
#include "services/i18n.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace fenk::ui::article {
namespace {

using chat::rows::rowFont;
using chat::rows::SideColors;

constexpr int kArticleTitleGap = 8, kArticleLineGap = 4;

void paintArticleGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.4));
    p.setBrush(Qt::NoBrush);
    const QRectF page = box.adjusted(2, 1, -2, -1);
    p.drawRoundedRect(page, 2, 2);
    for (int i = 1; i <= 3; ++i) {
        // Three lines at a quarter, half and three quarters of the page height, the last one
        // ending 1.5 further left. In the 15 by 15 box used below, the page is 13 high and the
        // lines sit 3.25, 6.5 and 9.75 down.
        const qreal y = page.top() + page.height() * i / 4.0;
        p.drawLine(QPointF(page.left() + 2.5, y), QPointF(page.right() - (i == 3 ? 4 : 2.5), y));
    }
    p.restore();
}

class ArticleCardBlock : public chat::rows::ContentBlock {
public:
    ArticleCardBlock(const ArticleCard& card, chat::rows::RowMedia* media)
        : card_(card), media_(media) {
        // When safeMediaUrl gives nothing, cover_ stays empty and the card is laid out as if it
        // had no cover.
        if (auto cover = media::safeMediaUrl(card.cover)) cover_ = *cover;
        int y = 0;
        // The cover's space depends on the address, not on the loaded picture, so the row keeps
        // its height when the picture arrives.
        if (!cover_.isEmpty()) y += kArticleCoverHeight + kArticleTitleGap;
        titleTop_ = y;
        titleH_ = chat::rows::cachedClippedHeight(rowFont(16, 600), card.title, kArticleCardWidth, 2);
        y += titleH_;
        // Without a summary, summaryH_ stays 0, which tells paint to skip it, and the line gap is
        // saved as well.
        if (!card.summary.isEmpty()) {
            y += kArticleLineGap;
            summaryTop_ = y;
            summaryH_ = chat::rows::cachedClippedHeight(rowFont(14), card.summary, kArticleCardWidth, 3);
            y += summaryH_;
        }
        y += 8;
        footerTop_ = y;
        y += QFontMetrics(rowFont(13)).height();
        size_ = QSize(kArticleCardWidth, y + 4);
    }

    QSize size() const override { return size_; }

    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        p.save();
        if (!cover_.isEmpty() && media_) {
            const QRect r(box.left(), box.top(), kArticleCardWidth, kArticleCoverHeight);
            const auto pic = media_->picture({}, cover_, kArticleCardWidth * 2);
            // Until the picture is ready its area stays blank and the text is painted as usual.
            if (pic.load == chat::rows::RowMedia::Load::ready && !pic.image.isNull()) {
                QPainterPath clip;
                clip.addRoundedRect(QRectF(r), 10, 10);
                p.setClipPath(clip);
                const QImage& img = pic.image;
                // Cropped to fill.
                const qreal scale = std::max(qreal(r.width()) / img.width(), qreal(r.height()) / img.height());
                // The larger ratio makes the picture cover the whole area, and the overhang is cut
                // equally on both sides. A 400 by 400 image in a 200 by 100 area has scale 0.5, so
                // a 400 by 200 strip starting at y = 100 is shown.
                const QSizeF shown(r.width() / scale, r.height() / scale);
                const QRectF source((img.width() - shown.width()) / 2, (img.height() - shown.height()) / 2,
                                    shown.width(), shown.height());
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(r), img, source);
                // Without this the title below would be clipped away by the cover's rounded
                // outline.
                p.setClipping(false);
            }
        }
        chat::rows::paintClipped(p, QRect(box.left(), box.top() + titleTop_, kArticleCardWidth, titleH_),
                                 rowFont(16, 600), c.text, card_.title, 2);
        if (summaryH_ > 0)
            chat::rows::paintClipped(p, QRect(box.left(), box.top() + summaryTop_, kArticleCardWidth, summaryH_),
                                     rowFont(14), c.secondary, card_.summary, 3);
        const QFontMetrics fm(rowFont(13));
        const QRect footer(box.left(), box.top() + footerTop_, kArticleCardWidth, fm.height());
        paintArticleGlyph(p, QRectF(footer.left(), footer.center().y() - 7.5, 15, 15), c.link);
        p.setFont(rowFont(13));
        p.setPen(c.link);
        // The text starts 20 in, clear of the 15 wide glyph.
        p.drawText(footer.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   i18n::t("components.messageContent.article"));
        p.restore();
    }

    // The point is ignored: the whole card is one target that reports the article's id.
    chat::RowHit hit(const QPoint&) const override { return chat::RowHit{true, {}, QStringLiteral("article"), card_.id}; }

private:
    ArticleCard card_;
    // Not owned, so it must outlive the block. It may be null, and then the cover is not drawn
    // although its space is kept.
    chat::rows::RowMedia* media_;
    QString cover_;
    int titleTop_ = 0, titleH_ = 0, summaryTop_ = 0, summaryH_ = 0, footerTop_ = 0;
    QSize size_;
};

}  // namespace

std::unique_ptr<chat::rows::ContentBlock> makeArticleCard(const chat::rows::BlockEnv& env) {
    const auto card = rich::parseArticle(env.message.json());
    if (!card)
        return chat::rows::makeLinkText(i18n::t("im.summary.message"), env.maxWidth,
                                        chat::rows::tailGap(env.state.edited, env.state.pinned));
    return std::make_unique<ArticleCardBlock>(*card, env.media);
}

}  // namespace fenk::ui::article
