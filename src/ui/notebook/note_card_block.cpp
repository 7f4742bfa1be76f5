/*
 * Turns a chat message that carries a note card into a bubble block of fixed width. The
 * constructor does the layout once, and paint reuses its offsets with the same fonts, widths and
 * line limits, so a change to one side needs the same change on the other. makeNoteCard returns
 * null when the message parses to no card. The block's size, picture and click value come from the
 * parsed card, which the block keeps as its own copy.
 */
#include "ui/notebook/note_card_block.h"

#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/text_measure.h"

#include "imsdk/im_types.h"
#include "media/media_rules.h"
#include "notes/book/note_card.h"
#include "services/i18n.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace fenk::ui::notebook {
namespace {

using chat::rows::rowFont;
using chat::rows::SideColors;

void paintNoteGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.4));
    p.setBrush(Qt::NoBrush);
    const QRectF page = box.adjusted(2, 1, -2, -1);
    p.drawRoundedRect(page, 2, 2);
    p.drawLine(QPointF(page.left() + 3, page.top() + 5), QPointF(page.right() - 3, page.top() + 5));
    p.drawLine(QPointF(page.left() + 3, page.top() + 9), QPointF(page.right() - 5, page.top() + 9));
    p.restore();
}

class NoteCardBlock : public chat::rows::ContentBlock {
public:
    NoteCardBlock(fenk::notes::NoteCard card, chat::rows::RowMedia* media) : card_(std::move(card)), media_(media) {
        // An address that safeMediaUrl turns down leaves thumb_ empty: the text then takes the
        // whole width and paint asks for no picture.
        if (auto thumb = media::safeMediaUrl(card_.thumb)) thumb_ = *thumb;
        title_ = card_.title.isEmpty() ? i18n::t("notes.untitled") : card_.title;
        // With a thumbnail the text gets 250 - 56 - 10 = 184 pixels, without one 250.
        textWidth_ = kNoteCardWidth - (thumb_.isEmpty() ? 0 : kNoteThumb + 10);
        int y = 0;
        titleH_ = chat::rows::cachedClippedHeight(rowFont(16, 600), title_, textWidth_, 2);
        y += titleH_;
        if (!card_.preview.isEmpty()) {
            y += 2;
            previewTop_ = y;
            previewH_ = chat::rows::cachedClippedHeight(rowFont(14), card_.preview, textWidth_, 3);
            y += previewH_;
        }
        y += 4;
        footerTop_ = y;
        y += QFontMetrics(rowFont(13)).height();
        // The thumbnail sets a least height: text 40 high gives 56 + 4 = 60 beside a picture and
        // 40 + 4 = 44 without one.
        size_ = QSize(kNoteCardWidth, std::max(y, thumb_.isEmpty() ? 0 : kNoteThumb) + 4);
    }

    QSize size() const override { return size_; }

    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        p.save();
        chat::rows::paintClipped(p, QRect(box.left(), box.top(), textWidth_, titleH_), rowFont(16, 600), c.text, title_, 2);
        if (previewH_ > 0)
            chat::rows::paintClipped(p, QRect(box.left(), box.top() + previewTop_, textWidth_, previewH_), rowFont(14),
                                     c.secondary, card_.preview, 3);
        const QFontMetrics fm(rowFont(13));
        const QRect footer(box.left(), box.top() + footerTop_, textWidth_, fm.height());
        paintNoteGlyph(p, QRectF(footer.left(), footer.center().y() - 7.5, 15, 15), c.link);
        p.setFont(rowFont(13));
        p.setPen(c.link);
        p.drawText(footer.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, i18n::t("notes.card.kind"));
        // The text was narrowed in the constructor, so the corner stays blank until the picture is
        // ready and nothing shifts when it arrives.
        if (!thumb_.isEmpty() && media_) {
            const QRect r(box.left() + kNoteCardWidth - kNoteThumb, box.top(), kNoteThumb, kNoteThumb);
            const auto pic = media_->picture({}, thumb_, kNoteThumb * 2);
            if (pic.load == chat::rows::RowMedia::Load::ready && !pic.image.isNull()) {
                QPainterPath clip;
                clip.addRoundedRect(QRectF(r), 6, 6);
                p.setClipPath(clip);
                const QImage& img = pic.image;
                // The larger ratio makes the picture cover the square, and the surplus is cut
                // evenly from both sides. A 200 x 100 image gives max(0.28, 0.56) = 0.56, so the
                // middle 100 x 100 is drawn, starting at x = 50.
                const qreal scale = std::max(qreal(r.width()) / img.width(), qreal(r.height()) / img.height());
                const QSizeF shown(r.width() / scale, r.height() / scale);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(r), img,
                            QRectF((img.width() - shown.width()) / 2, (img.height() - shown.height()) / 2,
                                   shown.width(), shown.height()));
            }
        }
        // Drops the rounded clip too, which would otherwise cut off whatever is painted after this
        // block.
        p.restore();
    }

    // The point doesn't matter: the whole card is one target.
    chat::RowHit hit(const QPoint&) const override {
        return chat::RowHit{true, {}, QStringLiteral("notecard"), card_.note + QLatin1Char('\n') + card_.share};
    }

private:
    fenk::notes::NoteCard card_;
    chat::rows::RowMedia* media_;
    QString thumb_, title_;
    int textWidth_ = kNoteCardWidth;
    int titleH_ = 0, previewTop_ = 0, previewH_ = 0, footerTop_ = 0;
    QSize size_;
};

}  // namespace

std::unique_ptr<chat::rows::ContentBlock> makeNoteCard(const chat::rows::BlockEnv& env) {
    const auto card = fenk::notes::parseNoteCard(env.message.json());
    if (!card) return nullptr;
    return std::make_unique<NoteCardBlock>(*card, env.media);
}

}  // namespace fenk::ui::notebook
