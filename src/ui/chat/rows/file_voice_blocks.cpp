// File and voice bodies: a round button on the accent colour, the name or
// waveform beside it, and room at the end for the time line.
#include "ui/chat/rows/content_block.h"
#include "api/reply_reader.h"
#include "ui/chat/rows/text_measure.h"
#include "ui/chat/rows/media_sources.h"
#include "ui/chat/rows/row_media.h"

#include "imsdk/im_types.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/theme/tokens.h"

#include <QPainter>

namespace fenk::ui::chat::rows {
namespace {

// Builds the bodies of file and voice messages. Each block reads the message's JSON element once
// in its constructor, fixes its strings, widths and box there, and paints from those values later.
// Upload progress is captured at construction, so a change shows only in a rebuilt block, while
// download and playing state are asked from the shared media object at paint or hit time. That
// object may be null, which then counts as no download and nothing playing. This constant is the
// width kept free at the right of both boxes.
constexpr int kEndGap = 56;

qint64 elemInt(const Json& o, const char* key) {
    return api::integer(o, key);
}
// A missing key and a value that isn't a string both give an empty string, which callers take as
// absent.
QString elemText(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The name over the size, beside a 44 px circle that shows either a file icon or a progress ring.
class FileBlock : public ContentBlock {
public:
    explicit FileBlock(const BlockEnv& env) : media_(env.media) {
        const imsdk::ImMessage& m = env.message;
        id_ = QString::fromStdString(m.clientMsgID());
        const Json f = m.fileElem();
        name_ = elemText(f, "fileName");
        if (name_.isEmpty()) name_ = i18n::t("app.chat.bubble.file");
        size_ = media::sizeLabel(elemInt(f, "fileSize"));
        // Set only while sending, so an empty value means no upload. Negative progress counts as
        // 0.
        if (m.status() == imsdk::kMsgSending) upload_ = std::max(0, env.state.progress);
        // What is left for text after circle, gap and end room, held between 60 and 190. A
        // maxWidth of 250 leaves 140; one of 150 would leave 40 and gets 60, so the box may then
        // be wider than maxWidth.
        const int column = std::min(190, std::max(60, env.maxWidth - 44 - 10 - kEndGap));
        // A few pixels over the name's width: laid out it may be a little wider
        // than measured, and must not wrap its last letters. Its height is
        // measured at the width it is painted in, so the size line never
        // runs into what follows the card.
        columnW_ = std::min(column, std::max(rowTextAdvance(15, 600, name_), rowTextAdvance(13, 400, size_)) + 4);
        // Font, width and the limit of 2 must match the paintClipped call in paint, or the
        // reserved height won't fit the drawn name.
        nameH_ = cachedClippedHeight(rowFont(15, 600), name_, columnW_, 2);
        const int textH = nameH_ + 2 + QFontMetrics(rowFont(13)).height();
        box_ = QSize(44 + 10 + columnW_ + kEndGap, std::max(44, textH));
    }

    QSize size() const override { return box_; }

    // Worked out anew on each call, so paint and hit follow a download without a new layout.
    FileRing ring() const {
        return fileRing(media_ ? media_->download(id_) : std::nullopt, upload_);
    }

    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(box.left(), box.top() + (box.height() - 44) / 2.0, 44, 44);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(circle);
        const QColor on = onColor(c.accent);
        const FileRing r = ring();
        if (r.busy)
            paintRing(p, circle.adjusted(4, 4, -4, -4), on, r.fraction, r.indeterminate);
        else
            paintIcon(p, Icon::file, circle.adjusted(10, 10, -10, -10), on);
        const int x = box.left() + 54;
        // Repeats the constructor's text height to centre name and size as one group; change both
        // together.
        const int top = box.top() + (box.height() - (nameH_ + 2 + QFontMetrics(rowFont(13)).height())) / 2;
        const int used = paintClipped(p, QRect(x, top, columnW_, nameH_), rowFont(15, 600), c.text, name_, 2);
        p.setFont(rowFont(13));
        p.setPen(c.secondary);
        // Placed by the height the name really took, not by the measured one.
        p.drawText(QRect(x, top + used + 2, columnW_, QFontMetrics(p.font()).height()),
                   Qt::AlignLeft | Qt::AlignVCenter, size_);
        p.restore();
    }

    RowHit hit(const QPoint&) const override {
        // While busy the file takes no clicks.
        if (ring().busy) return RowHit{true, {}, {}, {}};
        // The message ID goes along as the argument, for the receiver of the action to find the
        // file.
        return RowHit{true, {}, QStringLiteral("file"), id_};
    }

private:
    RowMedia* media_;
    QString id_, name_, size_;
    std::optional<int> upload_;
    int nameH_ = 0, columnW_ = 0;
    QSize box_;
};

class VoiceBlock : public ContentBlock {
public:
    explicit VoiceBlock(const BlockEnv& env) : media_(env.media) {
        const imsdk::ImMessage& m = env.message;
        id_ = QString::fromStdString(m.clientMsgID());
        if (m.status() == imsdk::kMsgSending) upload_ = std::max(0, env.state.progress);
        const Json s = m.soundElem();
        // A local path wins; otherwise the remote URL is used if safeMediaUrl accepts it. If
        // neither exists the source stays empty, and hit then offers no action.
        source_ = localPath(m, elemText(s, "soundPath"), env.state.me)
                      .value_or(media::safeMediaUrl(elemText(s, "sourceUrl")).value_or(QString()));
        // A negative duration becomes 0 before it sets both the label and the wave's width.
        const qint64 seconds = std::max<qint64>(0, elemInt(s, "duration"));
        label_ = media::durationLabel(seconds);
        waveW_ = waveWidth(seconds);
        // Seeded by the message ID, so the same message keeps its bars across rebuilds. They don't
        // come from the sound itself.
        bars_ = waveBars(waveSeed(id_), waveW_, 18);
        const int labelW = rowTextAdvance(12.5, 400, label_);
        box_ = QSize(42 + 10 + std::max(waveW_, labelW) + kEndGap, 42);
    }

    QSize size() const override { return box_; }

    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        // The check for an empty ID keeps a message without one from matching an empty playing ID.
        const bool playing = media_ && media_->playing() == id_ && !id_.isEmpty();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF button(box.left(), box.top(), 42, 42);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(button);
        paintIcon(p, playing ? Icon::pause : Icon::play,
                  QRectF(button.center() - QPointF(13, 13), QSizeF(26, 26)), onColor(c.accent));
        // While the note uploads, a ring of its progress around the button.
        if (upload_ && *upload_ < 100)
            paintRing(p, button.adjusted(2, 2, -2, -2), onColor(c.accent), *upload_ / 100.0, *upload_ == 0, 2.5);
        QColor wave = c.accent;
        if (!playing) wave.setAlphaF(0.55);
        p.setPen(QPen(wave, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Starts 10 px right of the 42 px button. Bars end 18 below this point and the label runs
        // from 20 to 38, so with the 3 px offset both stay within the 42 px height.
        const QPointF origin(box.left() + 52, box.top() + 3);
        for (const WaveBar& bar : bars_)
            p.drawLine(origin + QPointF(bar.x, bar.top), origin + QPointF(bar.x, 18));
        p.setPen(c.secondary);
        p.setFont(rowFont(12.5));
        p.drawText(QRectF(origin.x(), origin.y() + 20, box.width(), 18), Qt::AlignLeft | Qt::AlignTop,
                   label_);
        p.restore();
    }

    RowHit hit(const QPoint& local) const override {
        // Only the play button plays, and only with a source.
        const bool onButton = QRect(0, 0, 42, 42).contains(local);
        if (!onButton || source_.isEmpty()) return RowHit{true, {}, {}, {}};
        return RowHit{true, {}, QStringLiteral("voice"), source_};
    }

private:
    RowMedia* media_;
    QString id_, source_, label_;
    std::optional<int> upload_;
    int waveW_ = 60;
    QList<WaveBar> bars_;
    QSize box_;
};

}  // namespace

std::unique_ptr<ContentBlock> makeFileBlock(const BlockEnv& env) {
    return std::make_unique<FileBlock>(env);
}
std::unique_ptr<ContentBlock> makeVoiceBlock(const BlockEnv& env) {
    return std::make_unique<VoiceBlock>(env);
}

}  // namespace fenk::ui::chat::rows
