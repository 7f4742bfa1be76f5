// Service lines: the app's tips (pins, pairs, live location, note mentions)
// and the IM core's notifications, as a centred pill, some with an action.
#include "ui/chat/rows/message_row.h"
#include "api/reply_reader.h"
#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/row_paint.h"
#include "ui/chat/rows/row_rules.h"

#include "im/kinds/im_message_rules.h"
#include "im/kinds/kind_hooks.h"
#include "im/kinds/live_tips.h"
#include "im/kinds/pins.h"
#include "imsdk/im_types.h"
#include "services/i18n.h"
#include "ui/location/live_invite_card.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>

namespace fenk::ui::chat::rows {
namespace {

// The other person of a one-to-one tip from the people cache (none until it
// arrived; the row is laid out again then).
std::optional<QString> peerName(const imsdk::ImMessage& m, const RowState& s, RowMedia* media) {
    // A group tip yields no name here, and neither does a layout made without media, since names
    // come from its cache.
    if (s.group || !media) return std::nullopt;
    const QString sender = QString::fromStdString(m.sendID());
    // The peer is whoever is not me: for my own tip the recipient, otherwise the sender. While
    // s.me is empty the sender is taken.
    const QString peer = !s.me.isEmpty() && sender == s.me ? QString::fromStdString(m.recvID()) : sender;
    // A tip sent to myself has no other person, so my own name is never given as the peer's.
    if (peer.isEmpty() || peer == s.me) return std::nullopt;
    return media->userName(peer, QString::fromStdString(m.clientMsgID()));
}

// The constructor settles the texts, the action and the heights, and paint and hitTest only read
// them. Both get the pill's place from pillRow, so a click lands on what was drawn. From top to
// bottom a row holds the day label, the pill and the answer buttons, and either of the outer two
// may be absent.
class ServiceRowLayout : public RowLayout {
public:
    ServiceRowLayout(const imsdk::ImMessage& m, const RowState& s, int width, RowMedia* media) {
        // Without a day label dayH_ stays 0, which paint also reads as "no label to draw".
        if (!s.dayLabel.isEmpty()) {
            day_.text = s.dayLabel;
            dayH_ = day_.height(width);
        }
        const kinds::Me me = s.me.isEmpty() ? kinds::Me() : kinds::Me(s.me);
        const kinds::Msg& j = m.json();
        switch (serviceKindOf(m, s.asChannel, s.mine)) {
        case ServiceKind::pinTip: {
            const auto tip = pins::pinTipOf(j);
            pill_.text = pins::pinTipText(j, me).value_or(QString());
            // The whole line jumps to the pinned message (by seq too when known).
            wholeAction_ = QStringLiteral("jump");
            // The value is the first part of the tip, then a newline and the second when that is
            // at least 1: "abc" with 57 gives "abc\n57", with 0 just "abc". Dereferencing tip
            // relies on serviceKindOf choosing pinTip only for messages that pinTipOf can read.
            value_ = tip->first + (tip->second >= 1 ? "\n" + QString::number(tip->second) : QString());
            break;
        }
        case ServiceKind::coupleTip:
            pill_.text = kinds::hookCoupleTipText(j, me, peerName(m, s, media)).value_or(QString());
            // Only marks that buttons are wanted; they are placed after the switch, once the
            // pill's height is known.
            answer_ = s.coupleAnswer;
            break;
        case ServiceKind::liveTip:
            pill_.text = live::liveTipText(j, me).value_or(QString());
            break;
        case ServiceKind::noteMention: {
            pill_.text = kinds::hookNoteMentionText(j, me, peerName(m, s, media)).value_or(QString());
            pill_.actionLabel = i18n::t("noteShare.open");
            const auto p = kinds::customPayload(j, "fenk.note", "fenk.note");
            action_ = QStringLiteral("note");
            // The newline stands even when a part is empty, so the receiver can split the value at
            // it. An unreadable payload is replaced by an empty Json.
            value_ = api::str(p.value_or(Json()), "note") + "\n" +
                     api::str(p.value_or(Json()), "comment");
            break;
        }
        case ServiceKind::channelPostRevoked:
            pill_.text = i18n::t("channels.postRevoked");
            break;
        case ServiceKind::text:
            pill_.text = msg_rules::serviceText(m, me);
            // The edit action appears only if media still holds text under this message's id. The
            // value carries the id, not the text.
            if (m.contentType() == 2101 && media) {
                const QString id = QString::fromStdString(m.clientMsgID());
                if (!media->revokedText(id).isEmpty()) {
                    pill_.actionLabel = i18n::t("chat.reEdit");
                    action_ = QStringLiteral("reEdit");
                    value_ = id;
                }
            }
            break;
        }
        // Must come before placeAnswerButtons, which takes height_ as the top of the buttons and
        // then adds their room to it.
        height_ = dayH_ + pill_.height(width);
        if (answer_) placeAnswerButtons(width);
    }

    int height() const override { return height_; }

    void paint(QPainter& p, const QRect& rect, const RowState&) const override {
        if (dayH_) day_.paint(p, QRect(rect.left(), rect.top(), rect.width(), dayH_));
        pill_.paint(p, pillRow(rect));
        if (answer_) {
            paintAnswerButton(p, accept_.translated(rect.topLeft()), i18n::t("couple.accept"), true);
            paintAnswerButton(p, decline_.translated(rect.topLeft()), i18n::t("couple.decline"), false);
        }
    }

    RowHit hitTest(const QPoint& local) const override {
        // The buttons lie below the pill's row, so they are tested before the pill test below
        // returns for points outside it. Their boxes are relative to the row's top left, as local
        // is; paint translates them instead.
        if (answer_) {
            if (accept_.contains(local)) return RowHit{true, {}, QStringLiteral("coupleAnswer"), QStringLiteral("accept")};
            if (decline_.contains(local)) return RowHit{true, {}, QStringLiteral("coupleAnswer"), QStringLiteral("decline")};
        }
        // Rebuilds the row's rectangle at the origin, so width_ must equal the width the row is
        // painted at or the centred pill is missed.
        const QRect row = pillRow(QRect(0, 0, width_, height_));
        if (!pill_.pillRect(row).contains(local)) return {};
        if (!wholeAction_.isEmpty()) return RowHit{true, {}, wholeAction_, value_};
        // Only the label of the action triggers it, unlike wholeAction_, which answers anywhere on
        // the pill.
        if (!action_.isEmpty() && pill_.actionRect(row).contains(local))
            return RowHit{true, {}, action_, value_};
        // On the pill but not on an action: still a hit, with nothing to carry out.
        return RowHit{true, {}, {}, {}};
    }

    // Set by layoutServiceRow right after construction; the constructor does not fill it, and
    // hitTest needs it.
    int width_ = 0;
    QString line() const { return pill_.text; }

private:
    QRect pillRow(const QRect& rect) const {
        // The pill gets what the label and buttons leave: in a row 100 high with a 30 pixel label
        // and 36 for the buttons, it gets 34, starting at 30.
        return QRect(rect.left(), rect.top() + dayH_, rect.width(), rect.height() - dayH_ - buttonsH_);
    }

    // The couple invitation's answers under the pill: centred side by side,
    // 10 pixels apart, 4 pixels of room below.
    void placeAnswerButtons(int width) {
        const QFontMetrics fm(uiFont(14, 500));
        const int h = 32;
        const int wa = fm.horizontalAdvance(i18n::t("couple.accept")) + 36;
        const int wd = fm.horizontalAdvance(i18n::t("couple.decline")) + 36;
        // Centres both buttons and their gap as one group: for width 400 and buttons of 90 and
        // 100, left is 100 and the second button starts at 200.
        const int left = (width - wa - 10 - wd) / 2;
        const int top = height_;
        accept_ = QRect(left, top, wa, h);
        decline_ = QRect(left + wa + 10, top, wd, h);
        buttonsH_ = h + 4;
        // height_ and buttonsH_ grow by the same amount, which leaves the pill's own share in
        // pillRow unchanged.
        height_ += buttonsH_;
    }

    static void paintAnswerButton(QPainter& p, const QRect& box, const QString& label, bool filled) {
        const Tg& tg = TgX::tg();
        const QColor couple = QColor::fromRgba(0xFFD4537E);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset keeps the outline, 1.2 wide and centred on the edge, almost wholly
        // inside the box. The radius of half the height rounds the ends fully.
        const QRectF r = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = r.height() / 2;
        if (filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(couple);
            p.drawRoundedRect(r, radius, radius);
            p.setPen(Qt::white);
        } else {
            p.setPen(QPen(couple, 1.2));
            p.setBrush(tg.bg);
            p.drawRoundedRect(r, radius, radius);
            p.setPen(couple);
        }
        p.setFont(uiFont(14, 500));
        p.drawText(box, Qt::AlignCenter, label);
        p.restore();
    }

    PillLine day_, pill_;
    int dayH_ = 0, height_ = 0, buttonsH_ = 0;
    bool answer_ = false;
    QRect accept_, decline_;
    QString action_, wholeAction_, value_;
};

}  // namespace

bool isServiceItem(const imsdk::ImMessage& m) {
    return m.contentType() >= 1000 || pins::isFenkTip(m.json());
}

// Gives nullopt for a row of any other layout class, such as the card that layoutServiceRow may
// return instead of a pill.
std::optional<QString> serviceLineOf(const RowLayout& row) {
    const auto* line = dynamic_cast<const ServiceRowLayout*>(&row);
    return line ? std::optional(line->line()) : std::nullopt;
}

std::unique_ptr<RowLayout> layoutServiceRow(const imsdk::ImMessage& m, const RowState& state,
                                            int width, RowMedia* media) {
    // The card is tried first; only when it returns null does the message become a pill.
    if (auto card = location::layoutLiveInviteCard(m, state, width, media)) return card;
    auto row = std::make_unique<ServiceRowLayout>(m, state, width, media);
    row->width_ = width;
    return row;
}

}  // namespace fenk::ui::chat::rows
