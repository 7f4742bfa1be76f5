#include "ui/composer/composer.h"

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
#include "ui/widgets/glyphs.h"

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
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setStrong(true);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    title = new QLabel;
    title->setFont(uiFont(13, 600));
    text = new QLabel;
    text->setFont(uiFont(13));
    text->setMinimumWidth(40);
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
        if (onScheduleMenu) onScheduleMenu(e->pos());
        e->accept();
    }
};

}  // namespace

ComposerExtensions& composerExtensions() {
    static ComposerExtensions extensions;
    return extensions;
}

Composer::Composer(QWidget* parent) : QWidget(parent) {
    setObjectName("composer");
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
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
    editTitle->setProperty("accent", true);
    editClose->setToolTip(i18n::t("chat.cancelEdit"));
    connect(editClose, &QAbstractButton::clicked, this, [this] {
        if (args_.onCancelEdit) args_.onCancelEdit();
    });
    editBar_->hide();
    stack->addWidget(editBar_);

    ToolButton* replyClose = nullptr;
    replyBar_ = composerBar("reply", replySender_, replyText_, replyClose);
    replyBar_->setObjectName("composerReplyBar");
    replyBar_->setCursor(Qt::PointingHandCursor);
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
    field_->onFocusIn = [this] {
        if (emojiOpen_) runTool("emoji");
    };
    connect(field_, &QPlainTextEdit::textChanged, this, &Composer::onTextChanged);
    auto* fieldBox = new QHBoxLayout;
    fieldBox->setContentsMargins(10, 4, 10, 0);
    fieldBox->addWidget(field_);
    stack->addLayout(fieldBox);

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
    send_->setFocusPolicy(Qt::NoFocus);
    connect(send_, &QPushButton::clicked, this, [this] {
        if (sendEnabled() && args_.onSend) args_.onSend();
    });
    send->onScheduleMenu = [this](QPoint) {
        // The schedule menu comes with scheduled messages; until then the
        // schedule action runs directly when it is offered.
        if (!args_.editing && !text().trimmed().isEmpty() && args_.onSchedule) args_.onSchedule();
    };
    row->addWidget(send_);
    stack->addWidget(toolRow_);

    desktop_toolbar::desktopToolbar().watch(this, [this](const ToolbarLayout&) { rebuildTools(); });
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

void Composer::setArgs(ComposerArgs args) {
    const bool refocus = sameIDOf(args.replyTo) != sameIDOf(args_.replyTo) ||
                         sameIDOf(args.editing) != sameIDOf(args_.editing) ||
                         args.focusTick != args_.focusTick;
    args_ = std::move(args);
    rebuildTools();
    refresh();
    if (refocus) focusSoon();
}

QString Composer::text() const {
    return field_->toPlainText();
}

void Composer::setText(const QString& text) {
    if (field_->toPlainText() != text) field_->setPlainText(text);
    QTextCursor c = field_->textCursor();
    c.movePosition(QTextCursor::End);
    field_->setTextCursor(c);
}

void Composer::takeFocus() {
    if (field_->isVisible()) field_->setFocus(Qt::OtherFocusReason);
}

void Composer::focusSoon() {
    QPointer<Composer> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->takeFocus();
    });
}

bool Composer::offered(const QString& tool) const {
    const ComposerExtensions& ext = composerExtensions();
    const bool editing = args_.editing.has_value();
    if (tool == "emoji") return bool(ext.emojiPanel);
    if (tool == "screenshot") return bool(args_.onScreenshot);
    if (tool == "voice") return !editing && ext.startRecording;
    if (tool == "schedule")
        return !editing && (args_.onSchedule || args_.onChannelSchedule || args_.scheduledCount >= 1);
    if (tool == "translate") return args_.onToggleDraft && !editing;
    if (tool == "once") return args_.burnOffered && args_.onAttach;
    static const QStringList attachKinds = {"media", "file", "camera", "location",
                                            "contact", "article", "favorite"};
    if (attachKinds.contains(tool)) return bool(args_.onAttach);
    return false;
}

QStringList Composer::barTools() const {
    QStringList out;
    for (const QString& t : desktop_toolbar::desktopToolbar().get().bar)
        if (offered(t)) out << t;
    return out;
}

QStringList Composer::moreTools() const {
    QStringList out;
    for (const QString& t : desktop_toolbar::desktopToolbar().get().more)
        if (offered(t)) out << t;
    return out;
}

QList<BotCommand> Composer::shownCommands() const {
    return composer_text::shownCommands(args_.commands, bool(args_.onCommand), text(), commandState_);
}

bool Composer::sendEnabled() const {
    const auto& rec = composerExtensions().recording;
    return !text().trimmed().isEmpty() && !(rec && rec(*this));
}

void Composer::rebuildTools() {
    if (!built_) return;
    // Rebuilt only when what the strip shows changes (rebuilds are frequent).
    const QString signature = barTools().join(',') + QString("|%1|%2|%3").arg(emojiOpen_).arg(args_.draftOn).arg(args_.scheduledCount);
    if (signature == toolSignature_) return;
    toolSignature_ = signature;
    while (QLayoutItem* item = strip_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const QString& tool : barTools()) {
        QString icon = tool;
        if (tool == "emoji" && emojiOpen_) icon = "keyboard";
        auto* b = new ToolButton(icon, tool == "translate" ? i18n::t("translate.compose")
                                                           : desktop_toolbar::toolbarLabel(tool));
        b->setObjectName("tool_" + tool);
        b->setStrong((tool == "emoji" && emojiOpen_) || (tool == "translate" && args_.draftOn));
        b->setDot(tool == "translate" && args_.draftOn);
        if (tool == "schedule") b->setBadge(args_.scheduledCount);
        connect(b, &QAbstractButton::clicked, this, [this, tool] { runTool(tool); });
        strip_->addWidget(b);
        if (tool == "screenshot") {
            auto* options = new ToolButton("chevronDown", i18n::t("composer.desk.screenshotOptions"), 18);
            options->setObjectName("tool_screenshotOptions");
            connect(options, &QAbstractButton::clicked, this, [this, options] { showScreenshotOptions(options); });
            strip_->addWidget(options);
        }
    }
    auto* more = new ToolButton("more", i18n::t("composer.desk.more"));
    more->setObjectName("tool_more");
    connect(more, &QAbstractButton::clicked, this, [this, more] { showMore(more); });
    strip_->addWidget(more);
}

void Composer::showMore(QWidget* anchor) {
    std::vector<MenuItem> items;
    const Tg& tg = TgX::tg(this);
    for (const QString& tool : moreTools()) {
        QPixmap pm(20, 20);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        tool_icons::paintToolIcon(p, tool, QRectF(0, 0, 20, 20), tg.textSoft);
        p.end();
        items.push_back({tool, desktop_toolbar::toolbarLabel(tool), QIcon(pm)});
    }
    if (!items.empty()) items.push_back({QString(), QString()});  // divider
    items.push_back({"customize", i18n::t("composer.desk.customize")});
    launch(this, [](Composer* self, QWidget* at, std::vector<MenuItem> entries) -> QCoro::Task<> {
        Alive alive(self);
        const QPoint pos = at->mapTo(self, QPoint(0, -8 - int(entries.size()) * 40));
        auto menu = showMenu(self, pos, std::move(entries));
        const auto chosen = co_await std::move(menu);
        if (!alive || !chosen) co_return;
        if (*chosen == "customize")
            self->openCustomize();
        else if (!chosen->isEmpty())
            self->runTool(*chosen);
    }(this, anchor, std::move(items)));
}

void Composer::showScreenshotOptions(QWidget* anchor) {
    desktop_toolbar::loadScreenshotHide();
    const bool hides = desktop_toolbar::screenshotHidesWindow().get();
    QPixmap check(20, 20);
    check.fill(Qt::transparent);
    if (hides) {
        QPainter p(&check);
        paintGlyph(p, Glyph::check, QRectF(0, 0, 20, 20), TgX::tg(this).accent);
    }
    std::vector<MenuItem> items{{"hide", i18n::t("composer.desk.screenshotHide"), QIcon(check)}};
    launch(this, [](Composer* self, QWidget* at, std::vector<MenuItem> entries, bool was) -> QCoro::Task<> {
        Alive alive(self);
        auto menu = showMenu(self, at->mapTo(self, QPoint(0, -8 - 40)), std::move(entries));
        const auto chosen = co_await std::move(menu);
        if (!alive || !chosen) co_return;
        desktop_toolbar::setScreenshotHide(!was);
    }(this, anchor, std::move(items), hides));
}

void Composer::openCustomize() {
    launch(this, showToolbarCustomize(this));
}

void Composer::runTool(const QString& tool) {
    const ComposerExtensions& ext = composerExtensions();
    if (tool == "emoji") {
        if (!ext.emojiPanel) return;
        emojiOpen_ = !emojiOpen_;
        if (!emojiOpen_) takeFocus();
        ext.emojiPanel(*this, emojiOpen_);
        rebuildTools();
    } else if (tool == "screenshot") {
        if (args_.onScreenshot) args_.onScreenshot();
    } else if (tool == "voice") {
        if (ext.startRecording) ext.startRecording(*this);
    } else if (tool == "schedule") {
        const bool present = !text().trimmed().isEmpty();
        if (present && args_.onSchedule)
            args_.onSchedule();
        else if (args_.onChannelSchedule)
            args_.onChannelSchedule();
        else if (args_.scheduledCount < 1)
            common::toast(this, i18n::t("composer.desk.scheduleNeedText"));
        else if (args_.onOpenScheduled)
            args_.onOpenScheduled();
    } else if (tool == "translate") {
        if (args_.onToggleDraft) args_.onToggleDraft();
    } else if (args_.onAttach) {
        args_.onAttach(tool);
    }
}

bool Composer::commandKey(QKeyEvent* e) {
    const QList<BotCommand> shown = shownCommands();
    if (shown.isEmpty() || e->type() != QEvent::KeyPress) return false;
    const int n = int(shown.size());
    const int h = std::clamp(commandIndex_, 0, n - 1);
    const int key = e->key();
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        commandIndex_ = ((h + (key == Qt::Key_Down ? 1 : -1)) % n + n) % n;
        refresh();
        return true;
    }
    if (composer_keys::isEnter(key) && !(e->modifiers() & Qt::ShiftModifier) && !field_->composing()) {
        if (!e->isAutoRepeat()) pickCommand(shown[h]);
        return true;
    }
    if (key == Qt::Key_Escape) {
        commandState_.commandsOpen = false;
        commandState_.dismissedText = text();
        refresh();
        return true;
    }
    return false;
}

bool Composer::onKey(QKeyEvent* e) {
    if (args_.disabledReason) return false;
    if (commandKey(e)) return true;
    if (e->type() != QEvent::KeyPress) return false;
    const Qt::KeyboardModifiers mods = e->modifiers();
    composer_keys::KeyFlags flags;
    flags.alt = mods & Qt::AltModifier;
    flags.ctrl = mods & Qt::ControlModifier;
    flags.meta = mods & Qt::MetaModifier;
    flags.shift = mods & Qt::ShiftModifier;
    flags.composing = field_->composing();
    flags.empty = text().isEmpty();
    int key = e->key();
    // Shift+Enter arrives with the keypad flag for the keypad's Enter only.
    switch (composer_keys::composerKeyFor(key, flags)) {
    case ComposerKey::send:
        if (sendEnabled() && args_.onSend) args_.onSend();
        return true;
    case ComposerKey::newline:
        field_->insertAtCaret(QStringLiteral("\n"));
        return true;
    case ComposerKey::editLast:
        if (args_.onEditLast) args_.onEditLast();
        return true;
    case ComposerKey::cancel: {
        const ComposerExtensions& ext = composerExtensions();
        if (ext.recording && ext.recording(*this)) {
            if (ext.cancelRecording) ext.cancelRecording(*this);
        } else if (args_.editing) {
            if (args_.onCancelEdit) args_.onCancelEdit();
        } else if (args_.replyTo) {
            if (args_.onCancelReply) args_.onCancelReply();
        } else {
            return false;
        }
        return true;
    }
    case ComposerKey::paste:
        if (!e->isAutoRepeat()) paste();
        return true;
    case ComposerKey::none:
        return false;
    }
    return false;
}

void Composer::pickCommand(const BotCommand& command) {
    field_->clear();
    commandState_ = {};
    commandIndex_ = 0;
    refresh();
    if (args_.onCommand) args_.onCommand("/" + command.command);
}

void Composer::paste() {
    launch(this, [](Composer* self) -> QCoro::Task<> {
        Alive alive(self);
        if (self->args_.onDropFiles) {
            QStringList files;
            try {
                auto asking = DesktopBridge::clipboardFiles();
                files = co_await std::move(asking);
            } catch (...) {
                // A failed read counts as no files.
            }
            if (!alive) co_return;
            if (!files.isEmpty()) {
                if (self->args_.onDropFiles) self->args_.onDropFiles(files);
                co_return;
            }
        }
        if (self->args_.onPasteImage) {
            std::optional<QByteArray> png;
            try {
                auto asking = DesktopBridge::clipboardImage();
                png = co_await std::move(asking);
            } catch (...) {
            }
            if (!alive) co_return;
            if (png && !png->isEmpty()) {
                if (self->args_.onPasteImage) self->args_.onPasteImage(*png);
                co_return;
            }
        }
        const QString text = QApplication::clipboard()->text();
        if (!text.isEmpty()) self->field_->insertAtCaret(text);
    }(this));
}

void Composer::deleteCharacter() {
    const QTextCursor c = field_->textCursor();
    const QString text = this->text();
    const int end = c.isNull() ? int(text.size()) : c.selectionEnd();
    const auto edited = composer_text::deleteBefore(text, end);
    if (edited.text == text) return;
    field_->setPlainText(edited.text);
    QTextCursor at = field_->textCursor();
    at.setPosition(edited.caret);
    field_->setTextCursor(at);
}

void Composer::onTextChanged() {
    const QString now = text();
    if (args_.onMention && composer_text::typedAt(lastText_, now, field_->textCursor().position()))
        args_.onMention();
    if (now != lastText_ && !args_.commands.isEmpty()) {
        commandIndex_ = 0;
        if (commandState_.dismissedText != now) commandState_.dismissedText.reset();
        if (!now.isEmpty() && !now.startsWith('/')) commandState_.commandsOpen = false;
    }
    lastText_ = now;
    refresh();
}

void Composer::refresh() {
    const Tg& tg = TgX::tg(this);
    const bool disabled = args_.disabledReason.has_value();
    reason_->setVisible(disabled);
    body_->setVisible(!disabled);
    if (disabled) {
        reason_->setText(*args_.disabledReason);
        QPalette pal = reason_->palette();
        pal.setColor(QPalette::WindowText, tg.textMuted);
        reason_->setPalette(pal);
        return;
    }
    const QList<BotCommand> shown = shownCommands();
    commandIndex_ = shown.isEmpty() ? 0 : std::clamp(commandIndex_, 0, int(shown.size()) - 1);
    commandList_->setVisible(!shown.isEmpty());
    if (!shown.isEmpty()) commandList_->setCommands(shown, commandIndex_);

    editBar_->setVisible(args_.editing.has_value());
    if (args_.editing) {
        const QString t = msg_rules::textOf(*args_.editing).simplified();
        editText_->setText(editText_->fontMetrics().elidedText(t, Qt::ElideRight,
                                                              std::max(80, width() - 120)));
    }
    replyBar_->setVisible(args_.replyTo && !args_.editing);
    if (args_.replyTo && !args_.editing) {
        const auto& r = *args_.replyTo;
        const QString sender = QString::fromStdString(r.senderNickname());
        replySender_->setText(sender.isEmpty() ? QString::fromStdString(r.sendID()) : sender);
        const QString summary = msg_rules::summaryOf(r, args_.myUserID.isEmpty()
                                                            ? msg_rules::Me()
                                                            : msg_rules::Me(args_.myUserID))
                                    .simplified();
        replyText_->setText(replyText_->fontMetrics().elidedText(summary, Qt::ElideRight,
                                                                std::max(80, width() - 120)));
    }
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

void Composer::restyle() {
    const Tg& tg = TgX::tg(this);
    styledFor_ = tg.bg.name() + tg.accent.name();
    for (QLabel* l : findChildren<QLabel*>()) {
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

    update();
}

void Composer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Tg& tg = TgX::tg(this);
    p.fillRect(rect(), tg.bg);
    QPen pen(tg.line);
    pen.setWidthF(0.5);
    p.setPen(pen);
    p.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
}

bool Composer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == replyBar_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && args_.onTapReply) {
        args_.onTapReply();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Composer::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
}

}  // namespace fenk::ui
