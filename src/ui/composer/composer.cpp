/*
 * Builds the message input area: bars for editing and replying, the text field, a tool row and
 * optional widgets that take slots in the same column. The chat's state comes in through
 * setArgs(), and actions go out through the callbacks held there. Whatever changes state ends in
 * refresh(), which recomputes visibility, texts and the send button from args_, the field's text
 * and the command state, then informs the registered extension. Colours are applied separately by
 * restyle(), when the theme changes or refresh() finds other colours than last time.
 */
#include "ui/composer/composer.h"
#include "ui/scheduled/schedule_time.h"

#include "desktop/desktop_bridge.h"
#include "im/kinds/im_message_rules.h"
#include "services/i18n.h"
#include "ui/composer/bot_command_list.h"
#include "ui/composer/composer_field.h"
#include "ui/composer/composer_keys.h"
#include "ui/composer/desktop_toolbar.h"
#include "ui/composer/tool_button.h"
#include "ui/composer/tool_icons.h"
#include "ui/composer/toolbar_customize.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "ui/widgets/quote_thumb.h"
#include "ui/widgets/glyphs.h"
#include "util/text/text_util.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace fenk::ui {

using composer_keys::ComposerKey;

namespace {

// The cut passed to headOf() for the reply and edit bars; fitting to the pixel width happens
// afterwards.
constexpr int kBarLineUnits = 300;

// No message gives an empty string, so comparing two absent messages counts as no change.
QString sameIDOf(const std::optional<imsdk::ImMessage>& m) {
    return m ? QString::fromStdString(m->clientMsgID()) : QString();
}

// A bar above the field: an icon, two lines of text, a close button.
QWidget* composerBar(const QString& icon, QLabel*& title, QLabel*& text, ToolButton*& close) {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 8, 0);
    row->setSpacing(10);
    auto* mark = new ToolButton(icon, QString(), 28);
    // The mark is only a picture here: mouse events pass through it to the bar, which can then be
    // clicked as a whole.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setStrong(true);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    title = new QLabel;
    title->setFont(uiFont(13, 600));
    text = new QLabel;
    text->setFont(uiFont(13));
    text->setMinimumWidth(40);
    // The text's own length is ignored in the horizontal direction, so a long message cannot force
    // the composer wider.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines->addWidget(title);
    lines->addWidget(text);
    close = new ToolButton("close", QString(), 32);
    row->addWidget(mark);
    row->addLayout(lines, 1);
    row->addWidget(close);
    return bar;
}

// Tool row clicks on empty space: the right button opens the customisation.
class ToolRowArea : public QWidget {
public:
    std::function<void()> onSecondary;
protected:
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (onSecondary) onSecondary();
        e->accept();
    }
};

// The send button: a right click or a long press opens the schedule menu
// when scheduling is offered.
class ComposerSendButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    std::function<void(QPoint)> onScheduleMenu;
protected:
    void contextMenuEvent(QContextMenuEvent* e) override {
        // Passes a position relative to the button; the handler converts it to screen coordinates.
        if (onScheduleMenu) onScheduleMenu(e->pos());
        e->accept();
    }
};

}  // namespace

// One object shared by all composers. Its functions may be empty and are looked up at each use, so
// they can be installed after a composer was created.
ComposerExtensions& composerExtensions() {
    static ComposerExtensions extensions;
    return extensions;
}

Composer::Composer(QWidget* parent) : QWidget(parent) {
    setObjectName("composer");
    // Tells Qt not to clear the background first, which obliges paintEvent() to fill the whole
    // area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    // One pixel at the top stays free of children for the separator line drawn in paintEvent().
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);

    reason_ = new QLabel;
    reason_->setObjectName("composerReason");
    reason_->setAlignment(Qt::AlignCenter);
    reason_->setFixedHeight(52);
    reason_->setFont(uiFont(14));
    reason_->hide();
    column->addWidget(reason_);

    body_ = new QWidget;
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(0, 0, 0, 6);
    stack->setSpacing(0);
    column->addWidget(body_);

    commandList_ = new BotCommandList;
    commandList_->onPick = [this](const BotCommand& c) { pickCommand(c); };
    commandList_->hide();
    stack->addWidget(commandList_);

    QLabel* editTitle = nullptr;
    ToolButton* editClose = nullptr;
    editBar_ = composerBar("edit", editTitle, editText_, editClose);
    editBar_->setObjectName("composerEditBar");
    editTitle->setText(i18n::t("chat.editMessage"));
    // Read by restyle(), which gives labels with this property the accent colour.
    editTitle->setProperty("accent", true);
    editClose->setToolTip(i18n::t("chat.cancelEdit"));
    connect(editClose, &QAbstractButton::clicked, this, [this] {
        // Looked up at the time of the click, so the callback from the latest setArgs() is used.
        if (args_.onCancelEdit) args_.onCancelEdit();
    });
    editBar_->hide();
    stack->addWidget(editBar_);

    ToolButton* replyClose = nullptr;
    replyBar_ = composerBar("reply", replySender_, replyText_, replyClose);
    replyBar_->setObjectName("composerReplyBar");
    // Index 1 places the thumbnail between the icon and the two lines of text. refreshParts()
    // finds it again by its type.
    qobject_cast<QHBoxLayout*>(replyBar_->layout())->insertWidget(1, new ReplyThumb);
    replyBar_->setCursor(Qt::PointingHandCursor);
    // The bar is a plain widget without a click signal; eventFilter() picks up the mouse release
    // instead.
    replyBar_->installEventFilter(this);
    connect(replyClose, &QAbstractButton::clicked, this, [this] {
        if (args_.onCancelReply) args_.onCancelReply();
    });
    replyBar_->hide();
    stack->addWidget(replyBar_);

    field_ = new ComposerField;
    field_->setContentsMargins(8, 4, 8, 0);
    field_->onKey = [this](QKeyEvent* e) { return onKey(e); };
    field_->onPaste = [this] { paste(); };
    field_->onTooLong = [this] {
        common::toast(this, i18n::t("composer.desk.tooLong", {{"n", QString::number(field_->maxUnits())}}));
    };
    field_->onFocusIn = [this] {
        if (emojiOpen_) runTool("emoji");
    };
    connect(field_, &QPlainTextEdit::textChanged, this, &Composer::onTextChanged);
    // A wrapper around the field, so that setFieldCover() can hide it together with its margins
    // and keep the draft.
    fieldBox_ = new QWidget;
    fieldBox_->setObjectName("composerFieldBox");
    auto* fieldBox = new QHBoxLayout(fieldBox_);
    fieldBox->setContentsMargins(10, 4, 10, 0);
    fieldBox->addWidget(field_);
    stack->addWidget(fieldBox_);

    auto* rowArea = new ToolRowArea;
    rowArea->onSecondary = [this] { openCustomize(); };
    toolRow_ = rowArea;
    auto* row = new QHBoxLayout(toolRow_);
    row->setContentsMargins(10, 2, 12, 0);
    row->setSpacing(2);
    commandsTool_ = new ToolButton("commands", i18n::t("composer.desk.commands"));
    connect(commandsTool_, &QAbstractButton::clicked, this, [this] {
        commandState_.commandsOpen = !commandState_.commandsOpen;
        commandIndex_ = 0;
        // Opening the list by button starts at the first command and forgets an earlier dismissal,
        // before refresh() works out what to show.
        commandState_.dismissedText.reset();
        refresh();
    });
    row->addWidget(commandsTool_);
    strip_ = new QHBoxLayout;
    strip_->setSpacing(2);
    row->addLayout(strip_);
    row->addStretch(1);
    callBox_ = new QWidget;
    auto* calls = new QHBoxLayout(callBox_);
    calls->setContentsMargins(0, 0, 6, 0);
    calls->setSpacing(2);
    for (const auto& [kind, icon, tip] :
         {std::tuple{"voice", "voiceCall", "call.voice"}, std::tuple{"video", "videoCall", "call.video"}}) {
        auto* b = new ToolButton(icon, i18n::t(tip));
        const QString k = kind;
        connect(b, &QAbstractButton::clicked, this, [this, k] {
            if (args_.onCall) args_.onCall(k);
        });
        calls->addWidget(b);
    }
    auto* divider = new QWidget;
    divider->setObjectName("composerDivider");
    divider->setFixedSize(1, 22);
    // Without this the divider would not paint the window colour that refreshParts() sets in its
    // palette.
    divider->setAutoFillBackground(true);
    calls->addSpacing(6);
    calls->addWidget(divider);
    row->addWidget(callBox_);
    auto* send = new ComposerSendButton(i18n::t("common.send"));
    send_ = send;
    send_->setObjectName("composerSend");
    send_->setFont(uiFont(14, 600));
    send_->setMinimumSize(72, 36);
    send_->setCursor(Qt::PointingHandCursor);
    // A click on Send leaves the keyboard focus, and so the caret, in the field.
    send_->setFocusPolicy(Qt::NoFocus);
    connect(send_, &QPushButton::clicked, this, [this] {
        // Tested again at the click, because the button's enabled state is only as recent as the
        // last refresh().
        if (sendEnabled() && args_.onSend) args_.onSend();
    });
    send->onScheduleMenu = [this, send](QPoint at) {
        // No menu while a sent message is being edited, for a blank text, or when the chat offers
        // no scheduling.
        if (args_.editing || text().trimmed().isEmpty() || !args_.onSchedule) return;
        // A lambda without captures: its parameters live in the coroutine's frame, while captures
        // would be gone after the first suspension.
        launch(this, [](Composer* self, QPoint global) -> QCoro::Task<> {
            Alive alive(self);
            auto asking = scheduled_messages::showScheduleMenu(self, global);
            const bool chosen = co_await std::move(asking);
            // setArgs() may have replaced the callbacks while the menu was open, so onSchedule is
            // tested a second time.
            if (alive && chosen && self->args_.onSchedule) self->args_.onSchedule();
        }(this, send->mapToGlobal(at)));
    };
    row->addWidget(send_);
    stack->addWidget(toolRow_);

    desktop_toolbar::desktopToolbar().watch(this, [this](const ToolbarLayout&) { rebuildTools(); });
    // A theme change always restyles; the colour comparison in refreshParts() is not relied on
    // here.
    themes().changed.watch(this, [this](quint64) {
        restyle();
        refresh();
    });
    built_ = true;
    rebuildTools();
    refresh();
    focusSoon();
}

Composer::~Composer() = default;

namespace {
// Swaps what a slot holds: the old piece goes, the new one sits before `before`
// (or at the end of the column).
void composerSwapSlot(QVBoxLayout* stack, QWidget*& slot, QWidget* next, QWidget* before) {
    // Passing the same widget again must change nothing, since the code below would otherwise
    // delete the widget it is about to insert.
    if (slot == next) return;
    if (slot) {
        stack->removeWidget(slot);
        slot->hide();
        // The slot owns what it holds: a replaced widget is deleted once the event loop runs, and
        // callers must not use it again.
        slot->deleteLater();
    }
    slot = next;
    if (!next) return;
    // insertWidget() takes -1 as the end of the column, which is also what indexOf() gives for a
    // widget that is not in it.
    const int at = before ? stack->indexOf(before) : -1;
    stack->insertWidget(at, next);
    // Shown only after the layout has given it a parent; a widget without one would open as a
    // separate window.
    next->show();
}
}  // namespace

// The panel goes to the end of the column, below the tool row. A null pointer removes the present
// one.
void Composer::setPanel(QWidget* panel) {
    composerSwapSlot(static_cast<QVBoxLayout*>(body_->layout()), panel_, panel, nullptr);
    emit layoutChanged();
}

void Composer::setFieldCover(QWidget* cover) {
    composerSwapSlot(static_cast<QVBoxLayout*>(body_->layout()), cover_, cover, toolRow_);
    // The field is hidden, not removed, so its text survives while a cover is in place.
    // sendEnabled() goes on reading that text.
    fieldBox_->setVisible(!cover_);
    // Escape must still reach the composer while the field is hidden.
    if (cover_) {
        cover_->setFocusPolicy(Qt::StrongFocus);
        cover_->setFocus(Qt::OtherFocusReason);
    } else {
        // Deferred, because the field has only just been made visible again.
        focusSoon();
    }
    refresh();
    emit layoutChanged();
}

void Composer::setSuggestions(QWidget* strip) {
    // Placed directly above the field's wrapper.
    composerSwapSlot(static_cast<QVBoxLayout*>(body_->layout()), suggest_, strip, fieldBox_);
    emit layoutChanged();
}

void Composer::setArgs(ComposerArgs args) {
    // Worked out before args_ is overwritten. Focus moves only for another reply or edit target or
    // a changed focusTick: a tick going from 4 to 5 asks for focus even if everything else is the
    // same, while an ordinary update leaves focus where the user put it.
    const bool refocus = sameIDOf(args.replyTo) != sameIDOf(args_.replyTo) ||
                         sameIDOf(args.editing) != sameIDOf(args_.editing) ||
                         args.focusTick != args_.focusTick;
    args_ = std::move(args);
    rebuildTools();
    refresh();
    // After refresh(), which may just have shown the body again; a hidden field refuses focus in
    // takeFocus().
    if (refocus) focusSoon();
}

QString Composer::text() const {
    return field_->toPlainText();
}

void Composer::setText(const QString& text) {
    // Setting equal text would still emit textChanged and clear the undo history. The caret goes
    // to the end in either case.
    if (field_->toPlainText() != text) field_->setPlainText(text);
    QTextCursor c = field_->textCursor();
    c.movePosition(QTextCursor::End);
    field_->setTextCursor(c);
}

void Composer::takeFocus() {
    // isVisible() is also false when a parent is hidden, for example while a disabled reason
    // replaces the body.
    if (field_->isVisible()) field_->setFocus(Qt::OtherFocusReason);
}

void Composer::focusSoon() {
    QPointer<Composer> self(this);
    // A zero timer fires once control is back in the event loop, after the caller has finished
    // changing the layout.
    QTimer::singleShot(0, this, [self] {
        if (self) self->takeFocus();
    });
}

// Computed afresh from arguments, text and command state on each call, so there is no stored list
// that could fall out of step.
QList<BotCommand> Composer::shownCommands() const {
    return composer_text::shownCommands(args_.commands, bool(args_.onCommand), text(), commandState_);
}

bool Composer::sendEnabled() const {
    const auto& rec = composerExtensions().recording;
    // Text of nothing but spaces does not count. The extension's recording check can also block
    // sending, and a missing check blocks nothing.
    return !text().trimmed().isEmpty() && !(rec && rec(*this));
}

void Composer::insertAtCaret(const QString& text) {
    field_->insertAtCaret(text);
}

// Kept apart from refreshParts() because that one returns early when the composer is disabled; the
// extension is told in that case too.
void Composer::refresh() {
    refreshParts();
    if (const auto& changed = composerExtensions().changed) changed(*this);
}

void Composer::refreshParts() {
    const Tg& tg = TgX::tg(this);
    const bool disabled = args_.disabledReason.has_value();
    reason_->setVisible(disabled);
    body_->setVisible(!disabled);
    if (disabled) {
        reason_->setText(*args_.disabledReason);
        QPalette pal = reason_->palette();
        pal.setColor(QPalette::WindowText, tg.textMuted);
        reason_->setPalette(pal);
        // The hidden body is not updated; its parts are brought up to date by the first refresh
        // after the reason is gone.
        return;
    }
    const QList<BotCommand> shown = shownCommands();
    // Keeps the highlight inside a list that may have shrunk: index 5 with 3 commands becomes 2.
    // The empty list is handled apart, as std::clamp needs an upper bound that is not below the
    // lower one.
    commandIndex_ = shown.isEmpty() ? 0 : std::clamp(commandIndex_, 0, int(shown.size()) - 1);
    commandList_->setVisible(!shown.isEmpty());
    if (!shown.isEmpty()) commandList_->setCommands(shown, commandIndex_);

    editBar_->setVisible(args_.editing.has_value());
    if (args_.editing) {
        // One elided line: a text of any length is cut well before shaping.
        const QString t = text_util::headOf(msg_rules::textOf(*args_.editing), kBarLineUnits).simplified();
        // Elided for the width at this moment, with a floor of 80 pixels: a composer 600 wide
        // leaves 480, one 150 wide would leave 30 and uses 80.
        editText_->setText(editText_->fontMetrics().elidedText(t, Qt::ElideRight,
                                                              std::max(80, width() - 120)));
    }
    // Editing takes precedence: a reply target stays in args_ but its bar is hidden.
    replyBar_->setVisible(args_.replyTo && !args_.editing);
    if (args_.replyTo && !args_.editing) {
        const auto& r = *args_.replyTo;
        const QString senderID = QString::fromStdString(r.sendID());
        const QString sender = QString::fromStdString(r.senderNickname());
        // An unknown own ID must not match a message whose sender ID is empty as well.
        const bool mine = !args_.myUserID.isEmpty() && senderID == args_.myUserID;
        // Own messages show the word for "you", others the nickname, or the sender ID when there
        // is no nickname.
        replySender_->setText(mine ? i18n::t("im.serviceText.you") : sender.isEmpty() ? senderID : sender);
        replyBar_->findChild<ReplyThumb*>()->setThumb(chat::rows::quoteThumb(r, args_.myUserID));
        const QString summary =
            text_util::headOf(msg_rules::summaryOf(r, args_.myUserID.isEmpty() ? msg_rules::Me()
                                                                               : msg_rules::Me(args_.myUserID)),
                              kBarLineUnits)
                .simplified();
        replyText_->setText(replyText_->fontMetrics().elidedText(summary, Qt::ElideRight,
                                                                std::max(80, width() - 120)));
    }
    // The background and accent names serve as a key for the colours last applied, so an ordinary
    // refresh skips the walk over all labels.
    if (styledFor_ != tg.bg.name() + tg.accent.name()) restyle();
    commandsTool_->setVisible(!args_.commands.isEmpty() && args_.onCommand);
    commandsTool_->setStrong(commandState_.commandsOpen);
    callBox_->setVisible(bool(args_.onCall));
    if (auto* divider = callBox_->findChild<QWidget*>("composerDivider")) {
        QPalette dp = divider->palette();
        dp.setColor(QPalette::Window, tg.line);
        divider->setPalette(dp);
    }
    const bool enabled = sendEnabled();
    send_->setEnabled(enabled);
    // Style sheets are costly to apply: only when the look changes.
    const QString sendStyle =
        QStringLiteral("QPushButton{border:none;border-radius:8px;padding:0 18px;background:%1;color:%2}")
            .arg((enabled ? tg.accent : tg.fill).name(QColor::HexArgb),
                 (enabled ? tg.onAccent : tg.textMuted).name(QColor::HexArgb));
    if (send_->styleSheet() != sendStyle) send_->setStyleSheet(sendStyle);
}

// Recolours the labels and the field and records the key that refreshParts() compares. The search
// for labels covers all descendants, including those inside a panel, cover or suggestion strip.
void Composer::restyle() {
    const Tg& tg = TgX::tg(this);
    styledFor_ = tg.bg.name() + tg.accent.name();
    for (QLabel* l : findChildren<QLabel*>()) {
        // Has its own muted colour, set in refreshParts().
        if (l == reason_) continue;
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, l->property("accent").toBool() ? tg.accent
                                           : l == editText_ || l == replyText_ ? tg.textSoft
                                                                               : tg.textMain);
        if (l == replySender_) pal.setColor(QPalette::WindowText, tg.accent);
        l->setPalette(pal);
    }
    QPalette fp = field_->palette();
    fp.setColor(QPalette::Base, tg.bg);
    fp.setColor(QPalette::Text, tg.textMain);
    fp.setColor(QPalette::PlaceholderText, tg.textMuted);
    field_->setPalette(fp);

    // Palette changes on the children do not repaint the composer's own background and line.
    update();
}

void Composer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Tg& tg = TgX::tg(this);
    p.fillRect(rect(), tg.bg);
    QPen pen(tg.line);
    pen.setWidthF(0.5);
    p.setPen(pen);
    // A pen 0.5 wide centred on 0.25 covers exactly 0 to 0.5, a hairline at the top edge.
    p.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
}

bool Composer::eventFilter(QObject* watched, QEvent* event) {
    // Reacts to the release of the left button, and only when a handler exists; otherwise the
    // event takes its normal way.
    if (watched == replyBar_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && args_.onTapReply) {
        args_.onTapReply();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Composer::contextMenuEvent(QContextMenuEvent* e) {
    // Ends right clicks that no child has handled, so that no parent widget opens its menu for
    // them.
    e->accept();
}

}  // namespace fenk::ui
