/*
 * Builds the header's widgets once in the constructor and leaves what they show to refresh(),
 * which reads the chat's state afresh through page_. The getters for name, subtitle, typing,
 * heart, streak and together line compute text or flags without touching a widget; refresh() fits
 * their results to the width and shows or hides each line. It runs on a change of the typing
 * board, on show and on resize, so it has to stay cheap and repeatable. The frame must already be
 * in place on the page by then, since typingText() and subtitleText() use it unchecked. Taps leave
 * as signals, except for back and the together line, which act directly.
 */
#include "ui/chat/frame/chat_header.h"

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/burn/chat_burn.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/couple/couple_hooks.h"
#include "ui/chat/couple/milestone_chip.h"
#include "engine/clock.h"
#include "im/kinds/burn_rules.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/presence_text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace fenk::ui::chat::frame {
namespace {

// The together line: a tap opens the pair page (not the info page under it).
class TogetherLabel : public QLabel {
public:
    explicit TogetherLabel(ChatPage& page) : page_(page) {
        setObjectName("couple-together");
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press keeps it from passing up to the header and makes this label the receiver
    // of the matching release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        // A release outside the label cancels the tap, as with a button. The event stays accepted
        // either way, so the header doesn't emit infoRequested as well.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            couple::openPairPage(&page_, page_.who().peer.value_or(QString()));
    }

private:
    ChatPage& page_;
};

}  // namespace

// Depends on the given facts alone, and the order of the pushes is the order of the entries.
// Search, shared and clear come unconditionally. A channel with translation available, no burn and
// role 60 gives search, shared, scheduled, clear; with role 59 scheduled drops out.
std::vector<MenuItem> moreMenuEntries(const MoreMenuFacts& f) {
    std::vector<MenuItem> out;
    out.push_back({"search", i18n::t("chatSearch.action")});
    out.push_back({"shared", i18n::t("chatSearch.shared")});
    if (f.translationAvailable && !f.isChannel)
        out.push_back({"autoTranslate", i18n::t(f.autoTranslateOn ? "translate.autoOff" : "translate.autoOn")});
    if (f.burnOffered) out.push_back({"burn", i18n::t("chat.burn.menu")});
    if (f.isChannel && f.myRole >= 60) out.push_back({"scheduled", i18n::t("channels.schedule")});
    out.push_back({"clear", i18n::t("chat.clear")});
    return out;
}

ChatHeader::ChatHeader(ChatPage& page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName("chatHeader");
    // A QWidget subclass without its own painting needs this for a style sheet background to be
    // drawn.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 12, 0);
    row->setSpacing(4);
    auto* back = new IconButton(IconButton::Glyph::Back);
    back->setObjectName("chatHeaderBack");
    back_ = back;
    connect(back, &QAbstractButton::clicked, this, [this] {
        // Pops only while this page is on top; otherwise a late click would close whichever page
        // covers it.
        if (auto* nav = page_.navigator(); nav && nav->top() == &page_) nav->maybePop();
    });
    row->addWidget(back);
    titleBox_ = new QWidget;
    titleBox_->setObjectName("chatHeaderTitle");
    titleBox_->setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(titleBox_);
    col->setContentsMargins(6, 0, 0, 0);
    col->setSpacing(0);
    title_ = new QLabel;
    title_->setObjectName("chatHeaderName");
    title_->setFont(uiFont(16, 600));
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(5);
    titleRow->addWidget(title_);
    heart_ = new couple::HeartMark(16);
    heart_->setObjectName("chatHeaderHeart");
    heart_->setToolTip(i18n::t("couple.heart"));
    heart_->hide();
    titleRow->addWidget(heart_);
    streak_ = new QLabel;
    streak_->setObjectName("chatHeaderStreak");
    streak_->setFont(uiFont(14));
    streak_->hide();
    titleRow->addWidget(streak_);
    titleRow->addStretch(1);
    subtitle_ = new QLabel;
    subtitle_->setObjectName("chatHeaderStatus");
    subtitle_->setFont(uiFont(13));
    subtitle_->setProperty("role", "soft");
    typing_ = new QLabel;
    typing_->setObjectName("chatHeaderTyping");
    typing_->setFont(uiFont(13));
    typing_->hide();
    // A one-to-one peer's presence, under the other lines (the notice account has none).
    // One line: the pair's together line, " · " and the presence.
    pairLine_ = new QWidget;
    pairLine_->setObjectName("chatHeaderPairLine");
    auto* pairRow = new QHBoxLayout(pairLine_);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(0);
    together_ = new TogetherLabel(page_);
    together_->setFont(uiFont(13));
    together_->setProperty("role", "soft");
    together_->hide();
    pairRow->addWidget(together_);
    presenceDot_ = new QLabel(QStringLiteral(" · "));
    presenceDot_->setObjectName("chatHeaderPresenceDot");
    presenceDot_->setFont(uiFont(13));
    presenceDot_->setProperty("role", "soft");
    presenceDot_->hide();
    pairRow->addWidget(presenceDot_);
    // Decided once, here: for a group, an empty peer or a peer that shownFor() turns down,
    // presence_ stays null, and refresh() has to check for that.
    if (const auto peer = page_.who().peer;
        peer && !peer->isEmpty() && PresenceText::shownFor(*peer)) {
        presence_ = new PresenceText(*peer);
        presence_->setObjectName("chatHeaderPresence");
        presence_->setFont(uiFont(13));
        presence_->setProperty("role", "soft");
        pairRow->addWidget(presence_, 1);
        // The separator stands only between two texts.
        connect(presence_, &PresenceText::textShown, this, [this](bool shown) {
            // The presence text can come or go between two refreshes, so the dot's condition is
            // applied here too. isVisibleTo(this) ignores whether the header itself is on screen
            // yet, which plain isVisible() would not.
            presenceDot_->setVisible(shown && presence_->isVisibleTo(this) && !together_->text().isEmpty());
        });
    }
    pairRow->addStretch(0);
    // Equal stretches above and below keep whichever lines are visible centred in the fixed
    // height.
    col->addStretch(1);
    col->addLayout(titleRow);
    col->addWidget(typing_);
    col->addWidget(subtitle_);
    col->addWidget(pairLine_);
    col->addStretch(1);
    // The typing line follows the board by itself.
    connect(&page_.im().typing(), &TypingBoard::changed, this, &ChatHeader::refresh);
    row->addWidget(titleBox_, 1);
    auto* more = new IconButton(IconButton::Glyph::More);
    more->setObjectName("chatMore");
    more->setToolTip(i18n::t("common.more"));
    more_ = more;
    // The button is a direct child of the header, so its geometry is already in the header's
    // coordinates, as the signal promises.
    connect(more, &QAbstractButton::clicked, this,
            [this] { emit moreRequested(more_->geometry().bottomLeft()); });
    row->addWidget(more);
    avatarHolder_ = new QWidget;
    avatarHolder_->setObjectName("chatHeaderAvatar");
    avatarHolder_->setFixedSize(36, 36);
    avatarHolder_->setCursor(Qt::PointingHandCursor);
    row->addWidget(avatarHolder_);
}

// The group record's name wins; without a record, or with an empty name in it, the conversation's
// own name is used. The result is uncut; refresh() shortens it for display.
QString ChatHeader::titleText() const {
    const auto& g = page_.groupState().record;
    QString name = g ? QString::fromStdString(g->groupName()) : QString();
    if (name.isEmpty()) name = QString::fromStdString(page_.conv().showName());
    return name;
}

// A bot gets its label and nothing else. Otherwise the member count and the burn line are joined,
// so a group with a burn time shows both with a dot between, and a one-to-one chat without one
// gives an empty string, which hides the line.
QString ChatHeader::subtitleText() const {
    ChatFrame* f = page_.frame();
    if (f->peerIsBot()) return i18n::t("bot.label");
    QStringList parts;
    if (const auto& g = page_.groupState().record) {
        const QString n = QString::number(g->integer("memberCount"));
        parts << (f->isChannel() ? i18n::t("channels.subscribers", {{"n", n}})
                                 : i18n::t("chat.memberCount", {{"n", n}}));
    }
    if (const int seconds = f->burn()->_burnSeconds(); seconds > 0)
        parts << QStringLiteral("🔥 ") + i18n::t("chat.burn.banner", {{"time", burn::burnLabel(seconds)}});
    return parts.join(QStringLiteral(" · "));
}

// Needs a pair of kind "couple", whereas togetherText() accepts a pair of any kind. Groups skip
// the lookup and have no heart.
bool ChatHeader::heartShown() const {
    const api::Pair* pair =
        page_.who().isGroup() ? nullptr : couple::pairWith(page_.who().peer.value_or(QString()));
    return pair && pair->kind == QLatin1String("couple");
}

QString ChatHeader::streakText() const {
    if (page_.who().isGroup()) return {};
    return couple::streakBadgeWith(page_.who().peer.value_or(QString())).value_or(QString());
}

// Worked out against the clock at each call, so the drawn line moves on only with the next
// refresh().
QString ChatHeader::togetherText() const {
    const api::Pair* pair =
        page_.who().isGroup() ? nullptr : couple::pairWith(page_.who().peer.value_or(QString()));
    return pair ? couple::togetherText(*pair, Clock::I().nowMs()) : QString();
}

QString ChatHeader::typingText() const {
    if (page_.frame()->isChannel()) return {};
    const auto typing = page_.im().typing().of(page_.who().cid);
    return typing ? typing->label() : QString();
}

void ChatHeader::refresh() {
    // Hidden when there is nothing to go back to: no navigator, a single page, or this page at the
    // bottom of the stack.
    back_->setVisible(page_.navigator() && page_.navigator()->depth() > 1 &&
                      page_.navigator()->pageAt(0) != &page_);
    const QString name = titleText();
    const bool heart = heartShown();
    const QString streak = streakText();
    heart_->setVisible(heart);
    streak_->setText(streak);
    streak_->setVisible(!streak.isEmpty());
    // The name shrinks first: the heart and the badge keep their room.
    int marks = heart ? 16 + 5 : 0;
    // Each mark costs its width plus the title row's spacing of 5. A heart and a streak 20 wide
    // make 21 + 25 = 46.
    if (!streak.isEmpty()) marks += QFontMetrics(streak_->font()).horizontalAdvance(streak) + 5;
    // With a title box 300 wide and marks of 46 the name gets 300 - 8 - 46 = 246. The floor of 60
    // keeps a piece of the name when the box is narrow or not laid out yet.
    title_->setText(QFontMetrics(title_->font())
                        .elidedText(name, Qt::ElideRight, std::max(60, titleBox_->width() - 8 - marks)));
    // Someone typing takes the place of every other line (not in channels).
    const QString typing = typingText();
    const int room = std::max(80, titleBox_->width() - 8);
    typing_->setText(QFontMetrics(typing_->font()).elidedText(typing, Qt::ElideRight, room));
    // Set again at each refresh so that the colour follows the current theme's accent.
    typing_->setStyleSheet(QStringLiteral("color: %1;").arg(TgX::tg(this).accent.name()));
    typing_->setVisible(!typing.isEmpty());
    const QString sub = typing.isEmpty() ? subtitleText() : QString();
    subtitle_->setText(sub);
    subtitle_->setVisible(!sub.isEmpty());
    // Typing or a bot peer blanks the together line and the presence alike, and with both gone
    // pairLine_ is hidden below.
    const bool pairShown = typing.isEmpty() && !page_.frame()->peerIsBot();
    const QString together = pairShown ? togetherText() : QString();
    together_->setText(QFontMetrics(together_->font()).elidedText(together, Qt::ElideRight, room));
    together_->setVisible(!together.isEmpty());
    const bool presence = presence_ && pairShown;
    if (presence_) presence_->setVisible(presence);
    // presence is false when presence_ is null, so the short circuit guards the hasText() call.
    presenceDot_->setVisible(presence && presence_->hasText() && !together.isEmpty());
    pairLine_->setVisible(!together.isEmpty() || presence);
    const auto& c = page_.conv();
    // The first non-empty of user ID, group ID and conversation ID identifies the avatar.
    QString id = QString::fromStdString(c.userID());
    if (id.isEmpty()) id = QString::fromStdString(c.groupID());
    if (id.isEmpty()) id = page_.who().cid;
    const std::string face = c.faceURL();
    const QString key = id + '|' + QString::fromStdString(c.showName()) + '|' + QString::fromStdString(face);
    // refresh() also runs for typing and resizing, so the avatar is rebuilt only when ID, name or
    // picture differ from the last key.
    if (key != avatarKey_) {
        avatarKey_ = key;
        delete avatar_;
        avatar_ = new Avatar(id, QString::fromStdString(c.showName()),
                             face.empty() ? std::nullopt : std::optional(QString::fromStdString(face)), 36,
                             avatarHolder_);
        // Lets clicks fall through to the holder and on to the header, which opens the info page.
        avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child created under a parent that is already visible stays hidden until shown
        // explicitly.
        avatar_->show();
    }
}

// The cast relies on the constructor installing a QHBoxLayout. Inserting at the more button's
// index puts a later button to the right of earlier ones, and the layout makes the header its
// parent.
void ChatHeader::addAction(QWidget* button) {
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->insertWidget(row->indexOf(more_), button);
}

// Title and avatar holder don't handle the mouse themselves, so their releases arrive here in
// header coordinates, matching the geometry of both direct children.
void ChatHeader::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::LeftButton &&
        (titleBox_->geometry().contains(at) || avatarHolder_->geometry().contains(at)))
        emit infoRequested();
}

}  // namespace fenk::ui::chat::frame

namespace fenk::ui::chat::frame {

// The back button depends on the navigator the screen sits in, the cut of the
// name on the width.
void ChatHeader::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    refresh();
}

void ChatHeader::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    refresh();
}

}  // namespace fenk::ui::chat::frame

#include "moc_chat_header.cpp"
