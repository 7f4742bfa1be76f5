// Small cards inside bubbles: a contact, a place, a web page's preview, and
// the quote of another message over a reply.
#include "ui/chat/rows/content_block.h"
#include "util/text/text_util.h"
#include "api/reply_reader.h"
#include "ui/chat/rows/text_measure.h"
#include "ui/chat/rows/media_sources.h"
#include "ui/chat/rows/row_media.h"

#include "api/records/misc_records.h"
#include "im/kinds/rich.h"
#include "imsdk/im_types.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/widgets/avatar_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace fenk::ui::chat::rows {
namespace {

// Width kept free beside a card's text. The contact card adds it outside the text column; the
// location card counts it with its last line only, so the lines above may run into it.
constexpr int kCardEndGap = 56;

// A missing key or a value that is not a string gives an empty string instead of an exception, so
// a userID sent as a number reads as no id.
QString cardText(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A 44-pixel avatar with name and caption beside it. All measuring happens in the constructor, and
// paint() must use the same fonts and column width for the text to fit the box.
class ContactCardBlock : public ContentBlock {
public:
    explicit ContactCardBlock(const BlockEnv& env) : media_(env.media) {
        const Json card = api::object(env.message.json(), "cardElem");
        if (card.is_object()) {
            userID_ = cardText(card, "userID");
            name_ = cardText(card, "nickname");
            face_ = cardText(card, "faceURL");
        }
        // The id stands in for a missing name, and has to do so before the name is measured below.
        if (name_.isEmpty()) name_ = userID_;
        caption_ = i18n::t("components.messageContent.contactCard");
        const int nameW = rowTextAdvance(15.5, 600, name_);
        const int capW = rowTextAdvance(13.5, 400, caption_);
        // The column follows the wider text up to 170 pixels. A name of 120 and a caption of 80
        // give a column of 121 and a box of 44 + 10 + 121 + 56 = 231; a name of 300 is held to 170
        // and elided in paint().
        columnW_ = std::min(170, std::max(nameW, capW) + 1);
        box_ = QSize(44 + 10 + columnW_ + kCardEndGap, 44);
    }
    QSize size() const override { return box_; }
    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        const QRect avatar(box.left(), box.top(), 44, 44);
        // Without media there is no avatar painter, so a plain disc in the colour derived from the
        // id takes the same square.
        if (media_) {
            media_->avatars().paint(p, avatar, userID_, name_, face_);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(nameColor(userID_));
            p.drawEllipse(avatar);
        }
        const QFontMetrics nameFm(rowFont(15.5, 600)), capFm(rowFont(13.5));
        // Centres the two lines as one group on the avatar: line heights of 20 and 17 leave (44 -
        // 37) / 2 = 3 pixels above. The text starts at 54, the avatar's 44 plus a gap of 10.
        const int x = box.left() + 54, top = box.top() + (44 - nameFm.height() - capFm.height()) / 2;
        p.setFont(rowFont(15.5, 600));
        p.setPen(c.text);
        p.drawText(QRect(x, top, columnW_, nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameFm.elidedText(name_, Qt::ElideRight, columnW_));
        p.setFont(rowFont(13.5));
        p.setPen(c.secondary);
        p.drawText(QRect(x, top + nameFm.height(), columnW_, capFm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, caption_);
    }
    RowHit hit(const QPoint&) const override {
        // Without an id there is no profile to open, so the card counts as content but carries no
        // action.
        if (userID_.isEmpty()) return RowHit{true, {}, {}, {}};
        return RowHit{true, {}, QStringLiteral("profile"), userID_};
    }

private:
    RowMedia* media_;
    QString userID_, name_, face_, caption_;
    int columnW_ = 0;
    QSize box_;
};

// Has two forms: a pin with name, address and link line, or a single fallback line when the
// payload holds no readable place. A filled fallback_ is what tells paint() which one to draw.
class LocationBlock : public ContentBlock {
public:
    explicit LocationBlock(const BlockEnv& env) {
        const auto place = rich::parsePlace(env.message.json());
        if (!place) {
            fallback_ = i18n::t("app.chat.richContent.locationFallback");
            const QFontMetrics fm(rowFont(15.5));
            box_ = QSize(std::min(env.maxWidth, fm.horizontalAdvance(fallback_) + 1) + kCardEndGap,
                         fm.height());
            return;
        }
        name_ = place->name.isEmpty() ? i18n::t("components.messageContent.location") : place->name;
        address_ = place->address;
        // The link is built from the place's own name, not from the generic title that may replace
        // it on the card.
        link_ = rich::mapLink(place->name, place->latitude, place->longitude);
        open_ = i18n::t("components.messageContent.openInMap");
        // A maxWidth of 300 gives 250 - 54 = 196 pixels for the text; one of 120 would leave 66
        // and is raised to 80.
        columnW_ = std::max(80, std::min(250, env.maxWidth) - 44 - 10);
        nameH_ = cachedClippedHeight(rowFont(15.5, 600), name_, columnW_, 2);
        addressH_ = cachedClippedHeight(rowFont(13.5), address_, columnW_, 2);
        const int h = nameH_ + addressH_ + QFontMetrics(rowFont(13.5)).height();
        // Only the last line needs the end gap. With a name of 100, an address of 150 and a link
        // text of 90, the widest is max(100, 150, 90 + 56) = 150, so the box is 54 + 151 = 205
        // wide.
        int widest = std::max({rowTextAdvance(15.5, 600, name_), rowTextAdvance(13.5, 400, address_),
                               rowTextAdvance(13.5, 400, open_) + kCardEndGap});
        box_ = QSize(44 + 10 + std::min(columnW_, widest + 1), std::max(44, h));
        // Narrowed only after the heights were measured. That is sound because a column shrinks
        // only when the widest text still fits it on one line, so no new line breaks appear.
        columnW_ = box_.width() - 54;
    }
    QSize size() const override { return box_; }
    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        if (!fallback_.isEmpty()) {
            p.setFont(rowFont(15.5));
            p.setPen(c.text);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, fallback_);
            return;
        }
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(box.left(), box.top(), 44, 44);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(0xE0453A));
        p.drawEllipse(circle);
        // Insets of 11 at the sides, 10 above and 12 below leave a 22-pixel square sitting one
        // pixel above the circle's centre.
        paintIcon(p, Icon::locationPin, circle.adjusted(11, 10, -11, -12), Qt::white);
        const int x = box.left() + 54;
        int y = box.top();
        // Each call returns the height it used, which places the next text directly below.
        y += paintClipped(p, QRect(x, y, columnW_, nameH_), rowFont(15.5, 600), c.text, name_, 2);
        y += paintClipped(p, QRect(x, y, columnW_, addressH_), rowFont(13.5), c.secondary, address_, 2);
        p.setFont(rowFont(13.5));
        p.setPen(c.link);
        p.drawText(QRect(x, y, columnW_, QFontMetrics(p.font()).height()), Qt::AlignLeft | Qt::AlignVCenter,
                   open_);
        p.restore();
    }
    RowHit hit(const QPoint&) const override {
        if (link_.isEmpty()) return RowHit{true, {}, {}, {}};
        return RowHit{true, {}, QStringLiteral("map"), link_};
    }

private:
    QString fallback_, name_, address_, link_, open_;
    int columnW_ = 0, nameH_ = 0, addressH_ = 0;
    QSize box_;
};

// A tinted card with an optional picture strip above site, title and description. The constructor
// adds up the same paddings and heights that paint() walks through, so a change in one needs the
// same change in the other.
class PreviewCardBlock : public ContentBlock {
public:
    PreviewCardBlock(const QString& url, const api::LinkPreview& preview, int maxWidth, RowMedia* media)
        : url_(url), preview_(preview), media_(media) {
        width_ = std::min(280, maxWidth);
        // An address that safeMediaUrl turns down leaves image_ empty, and the card is laid out
        // without the picture strip.
        image_ = media::safeMediaUrl(preview.image).value_or(QString());
        // Must equal the text width in paint(), width_ - 19, or the measured line breaks differ
        // from the painted ones.
        const int inner = width_ - 9 - 10;
        int h = 7 + 8;
        if (!preview.site.isEmpty()) h += QFontMetrics(rowFont(13, 600)).height();
        titleH_ = cachedClippedHeight(rowFont(15, 600), preview.title, inner, 2);
        descH_ = cachedClippedHeight(rowFont(13), preview.description, inner, 3);
        h += titleH_ + descH_;
        textH_ = h;
        // Adds 6 pixels above the card and 2 below. Texts of 80 with a picture make 6 + 140 + 80 +
        // 2 = 228, and paint() takes off those 8 to get a card of 220.
        box_ = QSize(width_, 6 + (image_.isEmpty() ? 0 : 140) + h + 2);
    }
    QSize size() const override { return box_; }
    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        const QRect card(box.left(), box.top() + 6, width_, box_.height() - 8);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(card), 8, 8);
        // Rounds the corners of the picture and of both tints at once, as all are drawn inside
        // this clip.
        p.setClipPath(clip);
        QColor tint = c.link;
        tint.setAlphaF(0.08);
        p.fillRect(card, tint);
        int y = card.top();
        if (!image_.isEmpty()) {
            const QRect pic(card.left(), y, width_, 140);
            if (media_) {
                const auto loaded = media_->picture({}, image_, width_ * 2);
                // Until the picture is ready the strip shows just the tint. Its 140 pixels are
                // reserved either way, so the height stays the same when the picture arrives.
                if (loaded.load == RowMedia::Load::ready) {
                    // Fills the strip and crops the overflow: a 400 x 400 image becomes 280 x 280
                    // on a 280-pixel card and loses 70 pixels at the top and at the bottom.
                    const QSizeF s = QSizeF(loaded.image.size()).scaled(pic.size(), Qt::KeepAspectRatioByExpanding);
                    p.drawImage(QRectF(pic.center() - QPointF(s.width() / 2, s.height() / 2), s), loaded.image);
                }
            }
            y += 140;
        }
        const QRect text(card.left(), y, width_, textH_);
        // This second tint lies over the first, which makes the text area a little stronger than
        // the card behind it.
        tint.setAlphaF(0.06);
        p.fillRect(text, tint);
        const int x = card.left() + 9, w = width_ - 19;
        y += 7;
        if (!preview_.site.isEmpty()) {
            p.setFont(rowFont(13, 600));
            p.setPen(c.link);
            const QFontMetrics fm(p.font());
            p.drawText(QRect(x, y, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(preview_.site, Qt::ElideRight, w));
            y += fm.height();
        }
        y += paintClipped(p, QRect(x, y, w, titleH_), rowFont(15, 600), c.text, preview_.title, 2);
        QColor soft = c.text;
        soft.setAlphaF(0.8);
        paintClipped(p, QRect(x, y, w, descH_), rowFont(13), soft, preview_.description, 3);
        p.restore();
    }
    RowHit hit(const QPoint&) const override { return RowHit{true, url_, {}, {}}; }

private:
    QString url_;
    api::LinkPreview preview_;
    RowMedia* media_;
    QString image_;
    int width_ = 280, titleH_ = 0, descH_ = 0, textH_ = 0;
    QSize box_;
};

// The quoted message's name and up to two lines of its text in a tinted frame, with an optional
// thumbnail on the left. The width shrinks to the content, and a click hands on the quoted
// message's id.
class QuoteBlock : public ContentBlock {
public:
    static constexpr int kThumb = 36, kThumbGap = 8, kThumbDecode = 108;

    QuoteBlock(QString name, QString text, QString targetID, int maxWidth, std::optional<QuoteThumb> thumb,
               RowMedia* media)
        // Two lines show at most this much of a quoted text of any length.
        : name_(text_util::headOf(name, 200)), text_(text_util::headOf(text, 800)), target_(std::move(targetID)),
          thumb_(std::move(thumb)), media_(media) {
        const int lead = thumb_ ? kThumb + kThumbGap : 0;
        // The 18 is 9 pixels of padding on each side. With a maxWidth of 300 and a thumbnail, 300
        // - 18 - 44 = 238 pixels remain for the texts; a very narrow row still gets 40.
        const int inner = std::max(40, maxWidth - 18 - lead);
        textH_ = cachedClippedHeight(rowFont(14), text_, inner, 2);
        const QFontMetrics nameFm(rowFont(13.5, 600));
        int widest = std::max(rowTextAdvance(13.5, 600, name_), rowTextAdvance(14, 400, text_));
        innerW_ = std::min(inner, widest + 1);
        const int textsH = nameFm.height() + textH_;
        // The last 4 pixels are a gap below the frame, which paint() leaves untinted. Texts 51
        // high give 5 + 51 + 5 + 4 = 65, and a thumbnail keeps the content at least 36 high.
        box_ = QSize(lead + innerW_ + 18, 5 + std::max(textsH, thumb_ ? kThumb : 0) + 5 + 4);
    }
    QSize size() const override { return box_; }
    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = c.text;
        tint.setAlphaF(0.10);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        const QRect frame(box.left(), box.top(), box_.width(), box_.height() - 4);
        p.drawRoundedRect(frame, 10, 10);
        int left = frame.left() + 9;
        if (thumb_) {
            paintThumb(p, QRect(left, frame.top() + 5, kThumb, kThumb));
            left += kThumb + kThumbGap;
        }
        const QFontMetrics nameFm(rowFont(13.5, 600));
        p.setFont(rowFont(13.5, 600));
        p.setPen(c.accent);
        p.drawText(QRect(left, frame.top() + 5, innerW_, nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameFm.elidedText(name_, Qt::ElideRight, innerW_));
        paintClipped(p, QRect(left, frame.top() + 5 + nameFm.height(), innerW_, textH_), rowFont(14), c.text,
                     text_, 2);
        p.restore();
    }
    RowHit hit(const QPoint&) const override {
        // A quote without a target id has nowhere to jump, so it reports content without an
        // action.
        if (target_.isEmpty()) return RowHit{true, {}, {}, {}};
        return RowHit{true, {}, QStringLiteral("quote"), target_};
    }

private:
    // Cropped to fill a rounded square; an image that fails leaves it empty.
    void paintThumb(QPainter& p, const QRect& square) const {
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(square), 4, 4);
        p.setClipPath(clip);
        // This fill shows while the picture loads or after it fails: black behind a video's white
        // play mark, a faint grey otherwise.
        p.fillRect(square, thumb_->video ? QColor(Qt::black) : QColor(0, 0, 0, 31));
        if (media_) {
            const RowMedia::Picture pic = media_->picture(thumb_->localPath, thumb_->url, kThumbDecode);
            if (pic.load == RowMedia::Load::ready) {
                const QSizeF scaled = QSizeF(pic.image.size()).scaled(QSizeF(square.size()), Qt::KeepAspectRatioByExpanding);
                p.drawImage(QRectF(QPointF(square.center()) + QPointF(0.5, 0.5) - QPointF(scaled.width() / 2, scaled.height() / 2), scaled),
                            pic.image);
            }
        }
        if (thumb_->video)
            paintIcon(p, Icon::play, QRectF(QPointF(square.center()) + QPointF(0.5, 0.5) - QPointF(10, 10), QSizeF(20, 20)),
                      Qt::white);
        p.restore();
    }

    QString name_, text_, target_;
    std::optional<QuoteThumb> thumb_;
    RowMedia* media_ = nullptr;
    int textH_ = 0, innerW_ = 0;
    QSize box_;
};

}  // namespace

std::unique_ptr<ContentBlock> makeContactCard(const BlockEnv& env) {
    return std::make_unique<ContactCardBlock>(env);
}
std::unique_ptr<ContentBlock> makeLocationCard(const BlockEnv& env) {
    return std::make_unique<LocationBlock>(env);
}
// The block copies url and preview but keeps the bare media pointer, so media must outlive the
// block.
std::unique_ptr<ContentBlock> makePreviewCard(const QString& url, const api::LinkPreview& preview,
                                              int maxWidth, RowMedia* media) {
    return std::make_unique<PreviewCardBlock>(url, preview, maxWidth, media);
}
std::unique_ptr<ContentBlock> makeQuoteBlock(const QString& name, const QString& text,
                                             const QString& targetID, int maxWidth,
                                             std::optional<QuoteThumb> thumb, RowMedia* media) {
    return std::make_unique<QuoteBlock>(name, text, targetID, maxWidth, std::move(thumb), media);
}

}  // namespace fenk::ui::chat::rows
