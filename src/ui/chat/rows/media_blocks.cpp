// Picture and video bodies: 250 wide, as high as the recorded shape allows,
// the picture decoded at the size shown, an upload ring while sending and the
// meta line laid on the picture when there is no caption.
#include "ui/chat/rows/content_block.h"
#include "api/reply_reader.h"
#include "ui/chat/rows/media_sources.h"
#include "ui/chat/rows/row_media.h"

#include "imsdk/im_types.h"
#include "media/media_rules.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace fenk::ui::chat::rows {
namespace {

// The width handed to RowMedia when the picture comes from a local file; a link is asked for at
// twice kMediaWidth instead.
constexpr int kMediaRadius = 14;
constexpr int kDecodeWidth = 720;

qint64 jsonInt(const Json& o, const char* key) {
    return api::integer(o, key);
}
// An absent key or a value that is not a string gives "", so callers need only isEmpty() to see
// that a field is missing.
QString jsonText(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

void paintProgressOverlay(QPainter& p, const QRectF& box, int percent) {
    const QRectF circle(box.center() - QPointF(24, 24), QSizeF(48, 48));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 138));
    p.drawEllipse(circle);
    p.restore();
    paintRing(p, circle.adjusted(8, 8, -8, -8), Qt::white, percent / 100.0, percent <= 0);
}

// Scales the image until it covers the box and centres it, so nothing is stretched but one side
// may stick out: a 400x100 image in a 250x250 box becomes 1000x250 and starts 375 left of the box.
// The clip set in paint() cuts off what sticks out.
void paintMediaCover(QPainter& p, const QRectF& box, const QImage& image) {
    const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    p.drawImage(target, image);
}

class MediaBlock : public ContentBlock {
public:
    MediaBlock(const BlockEnv& env, bool video, bool metaOnMedia)
        : video_(video), media_(env.media), own_(env.own) {
        const imsdk::ImMessage& m = env.message;
        // Stays unset unless the message is being sent, which paint() takes as no ring. A negative
        // progress counts as 0.
        if (env.state.delivery == Delivery::sending || m.status() == imsdk::kMsgSending)
            progress_ = std::max(0, env.state.progress);
        // The row layout builds its own meta line in the opposite case, so the line is drawn once.
        if (metaOnMedia) meta_ = metaOf(m, env.state, true);
        if (video) {
            const Json v = m.videoElem();
            aspect_ = videoAspect(jsonInt(v, "snapshotWidth"), jsonInt(v, "snapshotHeight"));
            local_ = localPath(m, jsonText(v, "snapshotPath"), env.state.me).value_or(QString());
            url_ = media::safeMediaUrl(jsonText(v, "snapshotUrl")).value_or(QString());
            duration_ = media::durationLabel(jsonInt(v, "duration"));
        } else {
            const Json pic = m.pictureElem();
            const Json source = api::object(pic, "sourcePicture");
            aspect_ = pictureAspect(source.is_object() ? jsonInt(source, "width") : 0,
                                    source.is_object() ? jsonInt(source, "height") : 0);
            local_ = localPath(m, jsonText(pic, "sourcePath"), env.state.me).value_or(QString());
            url_ = pictureUrl(m).value_or(QString());
        }
        // The aspect is width over height and must stay above zero: at 250 wide, 1.25 gives a
        // height of 200. The size is settled here from the recorded numbers, so a picture that
        // loads later with another shape is cropped and does not move the rows below.
        size_ = QSize(kMediaWidth, int(std::round(kMediaWidth / aspect_)));
    }

    QSize size() const override { return size_; }

    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), kMediaRadius, kMediaRadius);
        p.setClipPath(clip);
        // This fill is what shows while the picture is loading, and behind a video whose snapshot
        // failed, since the icon below is for pictures alone.
        p.fillRect(box, video_ ? QColor(Qt::black) : QColor(0, 0, 0, 31));
        // Starting as failed covers a null media_ and a message with neither file nor link: the
        // icon branch then runs without a request being made.
        RowMedia::Picture pic{RowMedia::Load::failed, {}};
        if (media_ && (!local_.isEmpty() || !url_.isEmpty()))
            pic = media_->picture(local_, url_, local_.isEmpty() ? kMediaWidth * 2 : kDecodeWidth);
        if (pic.load == RowMedia::Load::ready) {
            paintMediaCover(p, box, pic.image);
        } else if (!video_ && pic.load == RowMedia::Load::failed) {
            const bool none = local_.isEmpty() && url_.isEmpty();
            const QRectF icon(box.center() - QPointF(20, 20), QSizeF(40, 40));
            paintIcon(p, none ? Icon::picture : Icon::brokenPicture, icon, c.secondary);
        }
        // At 100 the ring goes away even if the message is still being sent. For a video the ring
        // and the play badge take the same 48 wide spot, so one replaces the other.
        const bool uploading = progress_ && *progress_ < 100;
        if (uploading) {
            paintProgressOverlay(p, box, *progress_);
        } else if (video_) {
            const QRectF badge(box.center() - QPointF(24, 24), QSizeF(48, 48));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 138));
            p.drawEllipse(badge);
            paintIcon(p, Icon::play, QRectF(badge.center() - QPointF(16, 16), QSizeF(32, 32)), Qt::white);
        }
        if (video_) {
            p.setFont(rowFont(12));
            const QFontMetrics fm(p.font());
            const QRect tag(box.left() + 6, box.top() + 6, fm.horizontalAdvance(duration_) + 12,
                            fm.height() + 4);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 115));
            p.drawRoundedRect(tag, 10, 10);
            p.setPen(Qt::white);
            p.drawText(tag, Qt::AlignCenter, duration_);
        }
        if (meta_) {
            const QSize ms = meta_->size();
            meta_->paint(p, QPoint(box.right() + 1 - 6 - ms.width(), box.bottom() + 1 - 6 - ms.height()),
                         c, own_);
        }
        p.restore();
    }

    // The point is not tested, so the caller must first check that it lies in the block; the meta
    // line and the ring answer as the picture does.
    RowHit hit(const QPoint&) const override {
        return RowHit{true, {}, QStringLiteral("media"), {}};
    }

private:
    bool video_;
    RowMedia* media_;
    bool own_;
    double aspect_ = 1;
    QString local_, url_, duration_;
    std::optional<int> progress_;
    std::optional<MetaLine> meta_;
    QSize size_;
};

}  // namespace

std::unique_ptr<ContentBlock> makeMediaBlock(const BlockEnv& env, bool video, bool metaOnMedia) {
    return std::make_unique<MediaBlock>(env, video, metaOnMedia);
}

}  // namespace fenk::ui::chat::rows
