/*
 * Turns a message that answers or shares a story into a fixed-size card with a thumbnail on the
 * left and two texts on the right. The factory parses the message, and the block's constructor
 * settles the texts, the picture and whether the story is already stale. Whether the story has
 * been reported gone is read from a shared set at each painting and each hit, so a block need not
 * be rebuilt for that. watchGoneStories supplies the repaint that makes such a change visible.
 */
#include "ui/chat/rows/story_reply_block.h"

#include "engine/clock.h"
#include "feed/story_records.h"
#include "feed/story_reply.h"
#include "imsdk/im_types.h"
#include "media/media_rules.h"
#include "util/json_safe.h"
#include "services/i18n.h"
#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/row_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace fenk::ui::chat::rows {
namespace {

constexpr int kWidth = 230, kThumbW = 52, kThumbH = 78, kGap = 10;

// At most two lines of text in width, the second elided when the text goes
// on: a long name made a third line that the card cut through.
QStringList storyReplyLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line takes all the text from its start, not just what the layout fitted,
            // so the ellipsis appears exactly when more follows. simplified() turns line breaks
            // inside that rest into spaces.
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QString nameOf(const BlockEnv& env, const QString& user) {
    // An empty result means "not known", and callers must cope: the reply heading falls back to a
    // general word, while a share leaves its body empty.
    if (!env.media || user.isEmpty()) return {};
    return env.media->userName(user, env.key).value_or(QString());
}

class StoryReplyBlock : public ContentBlock {
public:
    StoryReplyBlock(stories::StoryReply reply, const BlockEnv& env) : reply_(std::move(reply)) {
        const auto& m = env.message;
        // A message without a send time is aged by its creation time.
        const qint64 at = m.sendTime() > 0 ? m.sendTime() : m.createTime();
        stale_ = stories::storyReplyStale(at, Clock::I().nowMs());
        const auto safe = media::safeMediaUrl(media::ownMediaOnOrigin(reply_.thumb));
        // No picture is requested for a stale story or for an address that safeMediaUrl turns
        // down; thumb_ then stays null and paint shows the dark box.
        if (!stale_ && env.media && safe) {
            // Asks for 104 pixels, twice the drawn width, to match the doubled size paint scales
            // to.
            const auto pic = env.media->picture(QString(), *safe, kThumbW * 2);
            // A picture that failed to load leaves the plain dark box.
            if (pic.load == RowMedia::Load::ready) thumb_ = pic.image;
        }
        // A share names the story's owner in the body. A reply puts who answered in the heading
        // and the emoji or text in the body.
        if (reply_.share) {
            line_ = i18n::t(QStringLiteral("square.shareCard"));
            body_ = nameOf(env, reply_.owner);
        } else {
            const QString peer = QString::fromStdString(jsafe::text(m.json(), "recvID"));
            QString name = nameOf(env, peer);
            if (name.isEmpty()) name = i18n::t(QStringLiteral("im.serviceText.other"));
            line_ = env.own ? i18n::t(QStringLiteral("story.reply.mine"), {{"name", name}})
                            : i18n::t(QStringLiteral("story.reply.theirs"));
            body_ = reply_.isEmoji() ? reply_.emoji : reply_.text;
        }
    }
    QSize size() const override { return {kWidth, kThumbH}; }
    // Checked at each painting: a story reported gone shows expired at once.
    bool expired() const { return stale_ || stories::goneStories().get().contains(reply_.story); }
    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        const bool gone = expired();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF t(box.left(), box.top(), kThumbW, kThumbH);
        QPainterPath clip;
        clip.addRoundedRect(t, 6, 6);
        p.setClipPath(clip);
        p.fillRect(t, QColor(40, 40, 46));
        if (!thumb_.isNull() && !gone) {
            // Fills the box without distortion by scaling to cover it at double size and cropping
            // the middle: a 400 x 300 picture becomes 208 x 156 for a 104 x 156 target, so src
            // starts 52 from the left.
            const QImage cover = thumb_.scaled(t.size().toSize() * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const QRectF src((cover.width() - t.width() * 2) / 2, (cover.height() - t.height() * 2) / 2, t.width() * 2,
                             t.height() * 2);
            p.drawImage(t, cover, src);
        }
        // The clip must end here, as the texts are drawn to the right of the thumbnail.
        p.setClipping(false);
        // Tested before the kind, so an expired video shows the label and no play sign.
        if (gone) {
            p.setFont(rowFont(10));
            p.setPen(c.secondary);
            p.drawText(t, Qt::AlignCenter, i18n::t(QStringLiteral("story.expired")));
        } else if (reply_.kind == QLatin1String("video")) {
            p.setFont(rowFont(22));
            p.setPen(Qt::white);
            p.drawText(t, Qt::AlignCenter, QStringLiteral("\u25B6"));
        }
        // Leaves 230 - 52 - 10 = 168 pixels for the texts.
        const int x = box.left() + kThumbW + kGap, w = kWidth - kThumbW - kGap;
        p.setFont(rowFont(13));
        p.setPen(c.secondary);
        const int step = QFontMetrics(p.font()).lineSpacing();
        const QStringList lines = storyReplyLines(line_, p.font(), w);
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(x, box.top() + i * step, w, step), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        // Only an emoji reply gets the large font; a share's body is a name and stays at 16.
        const bool big = !reply_.share && reply_.isEmoji();
        p.setFont(rowFont(big ? 36 : 16));
        p.setPen(c.text);
        const QFontMetrics fm(p.font());
        p.drawText(QRect(x, box.top() + 36, w, kThumbH - 36), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(body_, Qt::ElideRight, w));
        p.restore();
    }
    RowHit hit(const QPoint&) const override {
        // The whole card is one target. An expired story keeps the action but sends an empty id,
        // which is how the receiver can tell.
        return RowHit{true, {}, QStringLiteral("story"), expired() ? QString() : reply_.story};
    }

private:
    stories::StoryReply reply_;
    bool stale_ = false;
    QImage thumb_;
    QString line_, body_;
};

}  // namespace

std::unique_ptr<ContentBlock> makeStoryReplyCard(const BlockEnv& env) {
    auto reply = stories::parseStoryReply(env.message.json());
    if (!reply) return nullptr;
    return std::make_unique<StoryReplyBlock>(std::move(*reply), env);
}

void watchGoneStories(RowMedia* media) {
    // The reported set is ignored because expired() reads the current one again during the
    // repaint.
    stories::goneStories().watch(media, [media](const QSet<QString>&) { media->repaint(); });
}

std::function<void(QWidget*, const QString&)>& storyOpenHook() {
    // One hook shared by all callers, returned by reference so that it can be assigned. It is
    // empty until then, and calling an empty std::function throws, so test it first.
    static std::function<void(QWidget*, const QString&)> hook;
    return hook;
}

}  // namespace fenk::ui::chat::rows
