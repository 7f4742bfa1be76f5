/*
 * Lays out and paints one message row. The constructor does the measuring for a given width: a
 * running y goes down through the day line, bubble, keyboard, reaction chips, post tail and
 * failure text, and each part stores its place relative to the row's top left corner. paint() and
 * hitTest() then work from those stored places, so what is drawn and what is clicked agree. The
 * highlight, burn countdown and reaction button are read from the state given to paint(); other
 * changes need a new layout.
 */
#include "ui/chat/rows/message_row.h"

#include "ui/chat/rows/content_block.h"
#include "ui/chat/rows/row_media.h"
#include "ui/chat/bot/bot_blocks.h"
#include "ui/chat/bot/bot_message.h"
#include "ui/chat/reactions/reaction_chips.h"
#include "ui/chat/rows/post_tail_block.h"
#include "ui/kit/shaped_text.h"

#include "im/kinds/burn_rules.h"
#include "im/kinds/caption.h"
#include "util/json_read.h"
#include "imsdk/im_types.h"
#include "services/i18n.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"

#include <QFontMetrics>
#include <QPainter>

namespace fenk::ui::chat::rows {
namespace {

constexpr int kOwnLeft = 48, kOwnRight = 6;
constexpr int kAvatarColumn = 44, kAvatarSize = 36, kLoneGap = 6, kOtherEnd = 48;

struct RowForwardLine {
    QString id, name;
    bool channel = false;
};

// The forwarded-from record in the message's "ex": a channel first, else a user.
std::optional<RowForwardLine> forwardedFromOf(const imsdk::ImMessage& m) {
    const Json ex = kinds::exObject(m.json());
    for (const char* key : {"fromChannel", "fromUser"}) {
        auto it = ex.find(key);
        if (it == ex.end() || !it->is_object()) continue;
        RowForwardLine f;
        f.channel = std::string(key) == "fromChannel";
        // An empty id is kept, not rejected: for a user it leads to the hidden-sender wording and
        // a line that cannot be clicked.
        f.id = kinds::idText(*it, "id");
        f.name = kinds::idText(*it, "name");
        return f;
    }
    return std::nullopt;
}

// Keeps its own copies of the sender's strings but only a plain pointer to RowMedia, which may be
// null and otherwise must outlive the layout. The const methods change none of the geometry.
class MessageRowLayout : public RowLayout {
public:
    MessageRowLayout(const imsdk::ImMessage& m, const RowState& s, int width, RowMedia* media)
        : own_(s.mine), media_(media), first_(s.first), last_(s.last) {
        const ContentKind kind = contentKindOf(m);
        const bool isMedia = kind == ContentKind::picture || kind == ContentKind::video;
        // A view-once message gets an empty caption here, so its text cannot reach the row.
        const QString caption =
            kind == ContentKind::viewOnce ? QString() : caption::captionOf(m.json());
        const bool metaOnMedia = isMedia && caption.isEmpty();
        // A sticker stands on its own, without a bubble behind it.
        bare_ = kind == ContentKind::sticker;
        selectable_ = !bare_ && !burn::isBurn(m.json()) && !burn::isOnce(m.json());
        sender_ = QString::fromStdString(m.sendID());
        senderName_ = QString::fromStdString(m.senderNickname());
        senderFace_ = QString::fromStdString(m.senderFaceUrl());
        const QString key = QString::fromStdString(m.clientMsgID());

        int y = 0;
        if (!s.dayLabel.isEmpty()) {
            day_.text = s.dayLabel;
            y += day_.height(width);
        }
        // Also marks where the highlight starts, so the day line stays outside the glow. It is 0
        // when the row has no day label.
        dayH_ = y;
        y += s.first ? 6 : 2;

        const int lead = own_ ? kOwnLeft : (s.group ? kAvatarColumn : kLoneGap);
        const int trail = own_ ? kOwnRight : kOtherEnd;
        // The floor of 120 keeps the text widths positive in a very narrow view: at width 150,
        // another person's group message would have 150 - 44 - 48 = 58.
        const int room = std::max(120, width - lead - trail);
        const int maxBubble = std::min(room, s.bubbleMax > 0 ? s.bubbleMax : bubbleMax(width, false));
        // Media gets a thin 3 pixel frame, text a wider margin. With maxBubble at 400, inner is
        // 394 for media and 400 - 12 - 11 = 377 for text.
        const QMargins pad = isMedia ? QMargins(3, 3, 3, 3) : QMargins(12, 7, 11, 7);
        const int inner = maxBubble - pad.left() - pad.right();

        // Header lines.
        int headerH = 0, headerW = 0;
        const int indent = isMedia ? 7 : 0;
        if (s.group && !own_ && s.first) {
            const QFontMetrics fm(rowFont(14.5, 600));
            // Cut to fit before it is measured, so a long name cannot widen the bubble beyond
            // inner.
            name_ = fm.elidedText(senderName_, Qt::ElideRight, inner - indent);
            nameRect_ = QRect(indent, isMedia ? 4 : 0, fm.horizontalAdvance(name_), fm.height());
            // QRect::bottom() is top + height - 1, hence the + 1; the 2 is the gap below the name.
            // A name 20 high at top 0 gives headerH 22.
            headerH = nameRect_.bottom() + 1 + 2;
            headerW = nameRect_.right() + 1;
        }
        if (auto fwd = forwardedFromOf(m)) {
            QString name = fwd->name;
            if (!fwd->channel && !fwd->id.isEmpty() && media) {
                // A name known to RowMedia wins over the one recorded in the message, which
                // remains the fallback when there is no answer.
                if (auto resolved = media->userName(fwd->id, key)) name = *resolved;
            }
            forwardedText_ = fwd->channel ? i18n::t("channels.forwardedFrom", {{"name", name}})
                             : fwd->id.isEmpty() ? i18n::t("forward.hidden")
                                                 : i18n::t("forward.fromUser", {{"name", name}});
            // An empty action makes hitTest() pass over the line, so a click there falls through
            // to the bubble.
            forwardedAction_ = fwd->id.isEmpty() ? QString() : fwd->channel ? "channel" : "profile";
            forwardedID_ = fwd->id;
            const QFontMetrics fm(rowFont(13.5, 600));
            forwardedText_ = fm.elidedText(forwardedText_, Qt::ElideRight, inner - indent);
            const int top = headerH ? headerH : (isMedia ? 4 : 0);
            forwardedRect_ = QRect(indent, top, fm.horizontalAdvance(forwardedText_), fm.height());
            headerH = forwardedRect_.bottom() + 1 + 3;
            headerW = std::max(headerW, forwardedRect_.right() + 1);
        }

        // The blocks get inner, the width without margins, as their limit; the keyboard later
        // reuses this env but is given maxBubble.
        BlockEnv env{m, s, media, key, inner, own_};
        auto body = std::make_unique<ColumnBlock>();
        body->add(makeContent(kind, env, metaOnMedia));
        if (!caption.isEmpty() && (isMedia || kind == ContentKind::file)) {
            // With hasTrOnly the translation takes the caption's place; otherwise the caption
            // stays and a shown translation goes in as a block of its own after it.
            const QString shown = s.hasTrOnly ? s.trOnly : caption;
            const bool translated = s.tr.shown != RowTranslation::Shown::none;
            const int textShown = media ? media->textShown(key) : kTextFoldUnits;
            if (isMedia) {
                // The 14 is twice the 7 given to add() below, so at a media width of 250 the
                // caption wraps at 236.
                auto text = makeLinkText(shown, kMediaWidth - 14, tailGap(s.edited, s.pinned), textShown);
                body->add(std::move(text), 6, 7);
                if (translated) body->add(makeTranslationBlock(s.tr, kMediaWidth - 14), 4, 7);
                captionPadBottom_ = 2;
            } else {
                body->add(makeLinkText(shown, inner, tailGap(s.edited, s.pinned), textShown), 6);
                if (translated) body->add(makeTranslationBlock(s.tr, inner), 4);
            }
        }
        // With metaOnMedia the media block already holds the line; building it here too would draw
        // it twice.
        if (!metaOnMedia) meta_ = metaOf(m, s, false);
        const QSize metaSize = meta_ ? meta_->size() : QSize();

        const QSize bodySize = body->size();
        int contentW = std::max({bodySize.width(), headerW, meta_ ? metaSize.width() + 4 : 0});
        contentW = std::min(contentW, inner);
        // Applied after the cap on purpose of order: with inner at 114 a picture bubble still gets
        // its full kMediaWidth, matching the fixed size of the media block.
        if (isMedia) contentW = std::max(contentW, kMediaWidth);
        const int contentH = headerH + bodySize.height() + captionPadBottom_;
        // Relative to the bubble, not to the row, so users of it must add bubble_.topLeft() as
        // well.
        bodyAt_ = QPoint(pad.left(), pad.top() + headerH);
        // The local pointer is null from here on; bodySize was taken beforehand for that reason.
        body_ = std::move(body);
        const int bubbleW = contentW + pad.left() + pad.right();
        // A very low body still leaves room for the meta line: one 15 high forces a bubble of at
        // least 25.
        const int bubbleH = std::max(contentH + pad.top() + pad.bottom(), metaSize.height() + 10);
        // Own bubbles are placed from the right edge: at width 500 a bubble 200 wide starts at 500
        // - 6 - 200 = 294.
        const int left = own_ ? width - kOwnRight - bubbleW : lead;
        bubble_ = QRect(left, y, bubbleW, bubbleH);
        // The header rects were measured from the content's corner. They can move only now,
        // because the bubble's left edge may depend on its width, which in turn depends on theirs.
        nameRect_.translate(bubble_.topLeft() + QPoint(pad.left(), pad.top()));
        forwardedRect_.translate(bubble_.topLeft() + QPoint(pad.left(), pad.top()));
        y = bubble_.bottom() + 1;
        if (kind == ContentKind::bot) {
            // The keyboard shares a column with the bubble, as wide as the wider.
            keyboard_ = botui::makeBotMessageKeyboard(env, maxBubble);
            if (keyboard_) {
                // Must come before size(), as the stretched size decides both the place and the
                // height added to y.
                keyboard_->stretch(bubbleW);
                const QSize ks = keyboard_->size();
                keyboardAt_ = QPoint(own_ ? width - kOwnRight - ks.width() : lead, y);
                y += ks.height();
            }
        }

        burning_ = s.burning;
        // Aligned with the bottom of the bubble, not of the row, so chips or a tail below do not
        // pull it down. It ends at 4 + 36 = 40, inside the 44 wide column.
        if (s.group && !own_ && s.last) avatar_ = QRect(4, bubble_.bottom() + 1 - kAvatarSize, kAvatarSize, kAvatarSize);
        // The hover reaction button's place: before my bubbles, after others'.
        reactButton_ = reactions::reactButtonRect(bubble_, own_);
        if (!s.reactions.empty()) {
            chips_ = reactions::layoutReactionChips(s.reactions, s.myReaction, maxBubble);
            chipsAt_ = QPoint(own_ ? width - kOwnRight - chips_.size.width() : lead, y + 4);
            y = chipsAt_.y() + chips_.size.height();
        }
        if (s.post.shown) {
            tail_ = PostTailBlock(s.post, maxBubble);
            tailAt_ = QPoint(own_ ? width - kOwnRight - tail_.size().width() : lead, y + 4);
            y = tailAt_.y() + tail_.size().height();
        }

        if (m.status() == imsdk::kMsgFailed) {
            failed_ = s.failReason.isEmpty()
                          ? i18n::t("app.chat.chatPage.sendFailedHold")
                          : i18n::t("app.chat.chatPage.sendFailedErr", {{"reason", s.failReason}});
            const QFontMetrics fm(rowFont(12.5));
            // Wrapped to room, so a long reason adds lines and height. paint() must use the same
            // font and wrap flag, or the text would no longer fit the measured rect.
            failedRect_ = fm.boundingRect(QRect(0, 0, room, 200), Qt::TextWordWrap, failed_);
            failedRect_.moveTop(y + 3);
            failedRect_.moveLeft(own_ ? width - kOwnRight - failedRect_.width() : lead);
            y = failedRect_.bottom() + 1;
        }
        height_ = y;
    }

    int height() const override { return height_; }

    // The order is the stacking: glow, bubble, header, body, then the meta line, which must come
    // after the body to stay visible over it. Stored rects are moved by rect.topLeft(), so the row
    // can be drawn at any scroll position.
    void paint(QPainter& p, const QRect& rect, const RowState& state) const override {
        const Tg& tg = TgX::tg();
        if (!day_.text.isEmpty()) day_.paint(p, QRect(rect.left(), rect.top(), rect.width(), dayH_));
        if (state.highlight) {
            QColor glow = tg.accent;
            glow.setAlphaF(0.18);
            p.fillRect(QRect(rect.left(), rect.top() + dayH_, rect.width(), rect.height() - dayH_), glow);
        }
        const SideColors c = sideColors(own_);
        const QRect b = bubble_.translated(rect.topLeft());
        // A sticker has no fill, yet bubble_ still exists and gives the place for the body, the
        // meta line and clicks.
        if (!bare_) paintBubble(p, b, c.fill, cornersOf(own_, first_, last_));
        if (!name_.isEmpty()) {
            p.setPen(nameColor(sender_));
            drawShapedText(p, nameRect_.translated(rect.topLeft()), Qt::AlignLeft | Qt::AlignVCenter,
                           rowFont(14.5, 600), name_);
        }
        if (!forwardedText_.isEmpty()) {
            p.setPen(c.link);
            drawShapedText(p, forwardedRect_.translated(rect.topLeft()), Qt::AlignLeft | Qt::AlignVCenter,
                           rowFont(13.5, 600), forwardedText_);
        }
        body_->paint(p, QRect(b.topLeft() + bodyAt_, body_->size()), c);
        if (meta_) {
            const QSize ms = meta_->size();
            meta_->paint(p, QPoint(b.right() + 1 - 9 - ms.width(), b.bottom() + 1 - 5 - ms.height()), c, own_);
        }
        if (burning_) paintBurnMark(p, b, state);
        if (!chips_.empty()) chips_.paint(p, rect.topLeft() + chipsAt_);
        if (!tail_.empty()) tail_.paint(p, rect.topLeft() + tailAt_);
        if (state.reactButton > 0) reactions::paintReactButton(p, reactButton_.translated(rect.topLeft()), state.reactButton);
        if (!avatar_.isNull()) {
            const QRect a = avatar_.translated(rect.topLeft());
            if (media_) {
                // Without RowMedia the fallback below is a plain disc in the sender's name colour.
                media_->avatars().paint(p, a, sender_, senderName_, senderFace_);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(nameColor(sender_));
                p.drawEllipse(a);
            }
        }
        if (keyboard_) keyboard_->paint(p, QRect(rect.topLeft() + keyboardAt_, keyboard_->size()), c);
        if (!failed_.isEmpty()) {
            p.setFont(rowFont(12.5));
            p.setPen(tg.danger);
            p.drawText(failedRect_.translated(rect.topLeft()), Qt::TextWordWrap, failed_);
        }
    }

    // Takes a point relative to the row. The avatar and keyboard are tried first, then the parts
    // outside the bubble, then the header lines and the body. The hits built here carry true as
    // their first value inside the bubble and false outside it.
    RowHit hitTest(const QPoint& local) const override {
        if (!avatar_.isNull() && avatar_.contains(local))
            return RowHit{false, {}, QStringLiteral("profile"), sender_};
        if (keyboard_ && QRect(keyboardAt_, keyboard_->size()).contains(local))
            return keyboard_->hit(local - keyboardAt_);
        if (!bubble_.contains(local)) {
            if (!chips_.empty()) {
                const QString emoji = chips_.hit(local - chipsAt_);
                // An empty answer means the point missed the chips, so the tail, reaction button
                // and failure text still get their turn.
                if (!emoji.isEmpty()) return RowHit{false, {}, QStringLiteral("react"), emoji};
            }
            if (!tail_.empty()) {
                const RowHit tailHit = tail_.hit(local - tailAt_);
                if (!tailHit.action.isEmpty()) return tailHit;
            }
            if (reactButton_.contains(local)) return RowHit{false, {}, QStringLiteral("reactButton"), {}};
            if (!failed_.isEmpty() && failedRect_.contains(local))
                return RowHit{false, {}, QStringLiteral("failed"), {}};
            return {};
        }
        // The sender's name: a secondary click there opens the person menu.
        if (!name_.isEmpty() && nameRect_.contains(local))
            return RowHit{true, {}, QStringLiteral("senderName"), sender_};
        if (!forwardedAction_.isEmpty() && forwardedRect_.contains(local))
            return RowHit{true, {}, forwardedAction_, forwardedID_};
        const QRect body(bubble_.topLeft() + bodyAt_, body_->size());
        // The default for the margins and the meta strip: in the bubble, but with no link or
        // action.
        RowHit hit{true, {}, {}, {}};
        if (body.contains(local)) hit = body_->hit(local - body.topLeft());
        // A failed message opens its menu (with resend) wherever its own views take no click.
        if (!failed_.isEmpty() && hit.link.isEmpty() && hit.action.isEmpty())
            hit.action = QStringLiteral("failed");
        return hit;
    }

    QString selectableText() const override { return selectable_ ? body_->selectableText() : QString(); }

    // Gives -1 when selection is off. Otherwise the point is moved into the body's own coordinates
    // by the same two offsets that hitTest() uses, so the cursor lands on the text under the
    // pointer.
    int textCursorAt(const QPoint& local, bool clamp) const override {
        if (!selectable_) return -1;
        return body_->textCursorAt(local - bubble_.topLeft() - bodyAt_, clamp);
    }

    void paintTextSelection(QPainter& p, const QRect& rect, int from, int to) const override {
        if (!selectable_) return;
        const QRect body(rect.topLeft() + bubble_.topLeft() + bodyAt_, body_->size());
        body_->paintTextSelection(p, body, from, to, sideColors(own_));
    }

private:
    // The countdown beside the bubble (before mine, after others'), bottoms
    // aligned; read from the state at each paint, so a tick needs no layout.
    void paintBurnMark(QPainter& p, const QRect& bubble, const RowState& s) const {
        const QString fire = QStringLiteral("\U0001F525");
        // The kept label comes before the countdown. A burnLeft of 12 adds " 12" after the flame,
        // and 0 is still printed because the test is for presence, not value.
        const QString text = s.burnKept  ? fire + ' ' + i18n::t("chat.burn.kept")
                             : s.burnLeft ? fire + ' ' + QString::number(*s.burnLeft)
                                          : fire;
        p.setFont(rowFont(12.5));
        const QFontMetrics fm(p.font());
        const int w = fm.horizontalAdvance(text) + 8, h = fm.height() + 8;
        // The mark lies outside the bubble and was not counted in the layout, so it neither widens
        // the row nor takes clicks.
        const int left = own_ ? bubble.left() - w : bubble.right() + 1;
        p.setPen(TgX::tg().textMuted);
        p.drawText(QRect(left, bubble.bottom() + 1 - h, w, h), Qt::AlignCenter, text);
    }

    bool own_;
    RowMedia* media_;
    bool burning_ = false;
    // Burning and view-once messages offer no copy, so no selection either.
    bool selectable_ = false;
    bool first_, last_;
    PillLine day_;
    int dayH_ = 0;
    QString sender_, senderName_, senderFace_;
    QString name_;
    QRect nameRect_;
    QString forwardedText_, forwardedAction_, forwardedID_;
    QRect forwardedRect_;
    std::unique_ptr<ColumnBlock> body_;
    QPoint bodyAt_;
    std::unique_ptr<botui::BotKeyboardBlock> keyboard_;
    QPoint keyboardAt_;
    int captionPadBottom_ = 0;
    std::optional<MetaLine> meta_;
    // avatar_ stays null unless this is the last message of another person's run in a group, and
    // paint() and hitTest() both test for that.
    QRect bubble_, avatar_;
    bool bare_ = false;
    QRect reactButton_;
    reactions::ReactionChips chips_;
    PostTailBlock tail_;
    QPoint tailAt_;
    QPoint chipsAt_;
    QString failed_;
    QRect failedRect_;
    int height_ = 0;
};

}  // namespace

// The result fits this width and state; a new width needs a new layout, because wrapping and
// right-aligned places depend on it.
std::unique_ptr<RowLayout> layoutMessageRow(const imsdk::ImMessage& m, const RowState& state,
                                            int width, RowMedia* media) {
    return std::make_unique<MessageRowLayout>(m, state, width, media);
}

}  // namespace fenk::ui::chat::rows
