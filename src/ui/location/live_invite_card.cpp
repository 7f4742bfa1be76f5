/*
 * Turns a live-share invitation into a painted row of the message list. layoutLiveInviteCard
 * collects what the page has loaded, liveCardModel reduces it to texts and a state, and
 * LiveInviteCardLayout fixes the geometry in its constructor. Painting and hit testing then read
 * the same stored rectangles, so a click lands on what was drawn. A layout does not change once
 * built, so a new share state needs a new layout. Button clicks carry an action and a value that
 * LiveChat::runCardAction understands.
 */
#include "ui/location/live_invite_card.h"

#include "api/reply_reader.h"
#include "im/kinds/live_shares.h"
#include "im/kinds/live_tips.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/rows/row_paint.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <tuple>

namespace fenk::ui::location {

namespace {

constexpr int kCardMaxWidth = 300;
constexpr int kCardHeight = 112;
constexpr int kCardPad = 14;
constexpr int kCardButtonH = 30;

// One entry in the card's bottom row. An empty action makes it a plain label that hitTest passes
// over; rect stays empty until placeButtons has measured it.
struct LiveCardButton {
    QString label, action, value;
    enum Style { filled, outlined, text, muted } style;
    QRect rect;  // in row coordinates, below the day line
};

class LiveInviteCardLayout : public chat::RowLayout {
public:
    LiveInviteCardLayout(LiveCardModel model, const QString& dayLabel, int width)
        : model_(std::move(model)), width_(width) {
        if (!dayLabel.isEmpty()) {
            day_.text = dayLabel;
            dayH_ = day_.height(width);
        }
        // Wants 16 px free at each side but keeps the card within 120 to 300: a row of 400 gives a
        // card of 300 at x 50, a row of 200 gives 168 at x 16.
        const int w = std::min(kCardMaxWidth, std::max(120, width - 32));
        card_ = QRect((width - w) / 2, dayH_ + 6, w, kCardHeight);
        placeButtons();
    }

    // The 12 are 6 above the card and 6 below, so a row without a day line is 124 high.
    int height() const override { return dayH_ + kCardHeight + 12; }

    void paint(QPainter& p, const QRect& rect, const chat::RowState&) const override {
        const Tg& tg = TgX::tg();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (dayH_) day_.paint(p, QRect(rect.left(), rect.top(), rect.width(), dayH_));
        // The day line is drawn in the painter's own coordinates; from here on the origin is the
        // row's corner, which card_ and the button rects are relative to.
        p.translate(rect.topLeft());
        const bool done = model_.kind == LiveCardKind::done;
        // Set after the day line so only the card fades; restore ends it.
        if (done) p.setOpacity(0.6);
        p.setPen(QPen(tg.line, 1));
        p.setBrush(tg.bubbleIn);
        p.drawRoundedRect(QRectF(card_).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // Header: icon in a small circle and the title.
        const QRectF circle(card_.left() + kCardPad, card_.top() + kCardPad, 32, 32);
        QColor back = done ? tg.fill : tg.accent;
        if (!done) back.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawEllipse(circle);
        paintGlyph(p, Glyph::location, circle.adjusted(7, 7, -7, -7), done ? tg.textMuted : tg.accent);
        const int textLeft = int(circle.right()) + 10;
        // On a card 300 wide the text starts 56 from its left edge and gets 299 - 14 - 56 = 229
        // px; longer text is elided.
        const int textW = card_.right() - kCardPad - textLeft;
        QFont title = uiFont(15, 600);
        p.setFont(title);
        p.setPen(tg.bubbleInText);
        p.drawText(QRect(textLeft, card_.top() + kCardPad - 2, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(title).elidedText(model_.title, Qt::ElideRight, textW));
        QFont small = uiFont(13);
        p.setFont(small);
        p.setPen(tg.textMuted);
        p.drawText(QRect(textLeft, card_.top() + kCardPad + 18, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(model_.duration, Qt::ElideRight, textW));
        for (const LiveCardButton& b : buttons_) paintButton(p, b, tg);
        p.restore();
    }

    // Outside the card the result is an empty hit. Inside it but off a button, the card still
    // reports a hit, with no action attached.
    chat::RowHit hitTest(const QPoint& local) const override {
        if (!card_.contains(local)) return {};
        for (const LiveCardButton& b : buttons_)
            if (!b.action.isEmpty() && b.rect.contains(local)) return chat::RowHit{true, {}, b.action, b.value};
        return chat::RowHit{true, {}, {}, {}};
    }

    const LiveCardModel& model() const { return model_; }

private:
    void placeButtons() {
        // QRect::bottom is the last row inside, hence the + 1: with the card's top at 0 the
        // buttons cover 68 to 97 and leave 14 below.
        const int y = card_.bottom() - kCardPad - kCardButtonH + 1;
        QFont font = uiFont(14, 500);
        const QFontMetrics fm(font);
        auto add = [&](QString label, QString action, QString value, LiveCardButton::Style style) {
            buttons_.push_back({std::move(label), std::move(action), std::move(value), style, {}});
        };
        const QString& id = model_.share;
        // An operation's value is the share id, a line break and the verb, which runCardAction
        // splits into exactly two parts. The state text becomes a muted label or, while sharing,
        // the button that opens the map.
        switch (model_.kind) {
        case LiveCardKind::ask:
            add(i18n::t("live.decline"), "liveOp", id + "\ndecline", LiveCardButton::outlined);
            add(i18n::t("live.accept"), "liveOp", id + "\naccept", LiveCardButton::filled);
            break;
        case LiveCardKind::withdraw:
            add(model_.stateText, {}, {}, LiveCardButton::muted);
            add(i18n::t("live.cancel"), "liveOp", id + "\ncancel", LiveCardButton::outlined);
            break;
        case LiveCardKind::sharing:
            add(model_.stateText, "liveOpen", id, LiveCardButton::text);
            break;
        case LiveCardKind::done:
            add(model_.stateText, {}, {}, LiveCardButton::muted);
            break;
        case LiveCardKind::loading: break;
        }
        // Right-aligned, in order from the left.
        int right = card_.right() - kCardPad + 1;
        for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
            const int pad = it->style == LiveCardButton::muted ? 0 : 14;
            const int icon = it->style == LiveCardButton::text ? 22 : 0;
            const int w = std::min(fm.horizontalAdvance(it->label) + 2 * pad + icon, card_.width() - 2 * kCardPad);
            // right is the edge just past the button. On a 300 wide card starting at 0 it begins
            // at 286; a last button 80 wide sits at 206, and the one before it must end at 198.
            it->rect = QRect(right - w, y, w, kCardButtonH);
            right -= w + 8;
        }
    }

    static void paintButton(QPainter& p, const LiveCardButton& b, const Tg& tg) {
        QFont font = uiFont(14, 500);
        p.setFont(font);
        const QRectF r = QRectF(b.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        switch (b.style) {
        case LiveCardButton::filled:
            p.setPen(Qt::NoPen);
            p.setBrush(tg.accent);
            p.drawRoundedRect(r, 15, 15);
            p.setPen(tg.onAccent);
            break;
        case LiveCardButton::outlined:
            p.setPen(QPen(tg.line, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 15, 15);
            p.setPen(tg.textMain);
            break;
        case LiveCardButton::text: {
            // The map icon before the label.
            paintGlyph(p, Glyph::location, QRectF(b.rect.left() + 10, b.rect.center().y() - 8, 16, 16), tg.accent);
            p.setPen(tg.accent);
            const QRect label = b.rect.adjusted(22, 0, 0, 0);
            p.drawText(label, Qt::AlignCenter, QFontMetrics(font).elidedText(b.label, Qt::ElideRight, label.width()));
            // Its label is already drawn beside the icon, so the shared drawText below is skipped.
            return;
        }
        case LiveCardButton::muted:
            p.setFont(uiFont(13));
            p.setPen(tg.textMuted);
            break;
        }
        p.drawText(b.rect, Qt::AlignCenter, QFontMetrics(p.font()).elidedText(b.label, Qt::ElideRight, b.rect.width()));
    }

    LiveCardModel model_;
    int width_ = 0;
    chat::rows::PillLine day_;
    int dayH_ = 0;
    QRect card_;
    std::vector<LiveCardButton> buttons_;
};

}  // namespace

std::optional<LiveCardModel> liveCardModel(const Json& message, const std::optional<QString>& me,
                                           const LiveShares& store, const std::vector<Json>& messages,
                                           const QString& fallbackName) {
    const auto tip = live::liveTipOf(message);
    if (!tip || tip->op != "invite") return std::nullopt;
    LiveCardModel model;
    std::tie(model.kind, model.stateText) = live::liveCardState(message, me, store, messages);
    model.share = tip->share;
    const QString sender = api::str(message, "sendID");
    if (me && sender == *me) {
        model.title = i18n::t("live.card.titleMe");
    } else {
        QString name = api::str(message, "senderNickname");
        if (name.isEmpty()) name = fallbackName;
        model.title = i18n::t("live.card.titleOther", {{"name", name}});
    }
    model.duration = i18n::t("live.card.duration", {{"time", live::durationText(tip->minutes)}});
    return model;
}

std::unique_ptr<chat::RowLayout> layoutLiveInviteCard(const imsdk::ImMessage& m, const chat::RowState& state,
                                                      int width, QObject* rowMedia) {
    // The page is reached as the parent of rowMedia; qobject_cast gives null for a null or foreign
    // parent.
    auto* page = qobject_cast<chat::ChatPage*>(rowMedia ? rowMedia->parent() : nullptr);
    if (!page) return nullptr;
    const auto tip = live::liveTipOf(m.json());
    // Checked before the loop below so that plain messages do not pay for copying all loaded tips.
    if (!tip || tip->op != "invite") return nullptr;
    std::vector<Json> loaded;
    loaded.reserve(page->messages().size());
    // Only live tips are copied, since the state of a card can depend on later tips such as a
    // decline or a stop.
    for (const auto& other : page->messages())
        if (live::isLiveTip(other.json())) loaded.push_back(other.json());
    // An empty id becomes no id, so it cannot match a message without a sender.
    const std::optional<QString> me = state.me.isEmpty() ? std::nullopt : std::optional<QString>(state.me);
    auto model = liveCardModel(m.json(), me, page->im().live(), loaded,
                               QString::fromStdString(page->conv().showName()));
    if (!model) return nullptr;
    return std::make_unique<LiveInviteCardLayout>(std::move(*model), state.dayLabel, width);
}

}  // namespace fenk::ui::location
