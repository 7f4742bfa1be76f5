// The composer's keys and text input: the command list keys, the key
// table carried out, picking a command, paste, deleting, text changes.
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

// Runs ahead of the key table, so while commands are shown, arrows, Enter and Escape act on the
// list instead of the message.
bool Composer::commandKey(QKeyEvent* e) {
    const QList<BotCommand> shown = shownCommands();
    if (shown.isEmpty() || e->type() != QEvent::KeyPress) return false;
    const int n = int(shown.size());
    // The stored index is not tied to the current list length: index 5 with 3 commands shown
    // becomes 2.
    const int h = std::clamp(commandIndex_, 0, n - 1);
    const int key = e->key();
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        // Adding n keeps the wrapped index from going negative: with 3 commands, Up from 0 gives
        // (-1 + 3) % 3 = 2, and Down from 2 gives 0.
        commandIndex_ = ((h + (key == Qt::Key_Down ? 1 : -1)) % n + n) % n;
        refresh();
        return true;
    }
    if (composer_keys::isEnter(key) && !(e->modifiers() & Qt::ShiftModifier) && !field_->composing()) {
        // Repeats of a held Enter are consumed without picking, so they do not fall through and
        // send the text.
        if (!e->isAutoRepeat()) pickCommand(shown[h]);
        return true;
    }
    if (key == Qt::Key_Escape) {
        commandState_.commandsOpen = false;
        // Records which text the list was closed for; onTextChanged() forgets it once the text
        // differs.
        commandState_.dismissedText = text();
        refresh();
        return true;
    }
    return false;
}

bool Composer::onKey(QKeyEvent* e) {
    if (args_.disabledReason) return false;
    if (commandKey(e)) return true;
    // The field offers releases here too; without this test one Enter would send on the press and
    // again on the release.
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
        // Enter is consumed even when nothing can be sent, so the field does not insert a line
        // break instead.
        if (sendEnabled() && args_.onSend) args_.onSend();
        return true;
    case ComposerKey::newline:
        field_->insertAtCaret(QStringLiteral("\n"));
        return true;
    case ComposerKey::editLast:
        if (args_.onEditLast) args_.onEditLast();
        return true;
    case ComposerKey::cancel: {
        // One Escape ends one thing: a running recording, else an edit, else a reply. With none of
        // these the key is left unconsumed.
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
        // Holding Ctrl+V pastes once; the repeats are still consumed, or the field's own paste
        // would run.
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
    // Called last, so a callback that changes the text or arguments is not overwritten by the
    // reset above. A command "help" is passed as "/help".
    if (args_.onCommand) args_.onCommand("/" + command.command);
}

void Composer::paste() {
    // The composer is passed as a parameter, not captured: a coroutine keeps its parameters in its
    // own frame, while captures would go with the temporary lambda. It can be destroyed during an
    // await, so alive is checked before self is used again.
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
                // Tested again because setArgs() may have replaced the callbacks during the await.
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
            // A failed read or an empty picture leads on to the text below.
            if (png && !png->isEmpty()) {
                if (self->args_.onPasteImage) self->args_.onPasteImage(*png);
                co_return;
            }
        }
        // Read after any awaits, so this is the clipboard's text now, not when the key was
        // pressed.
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
    // setPlainText() discards the undo history and moves the caret, hence the early return when
    // nothing was deleted and the caret being set again below.
    field_->setPlainText(edited.text);
    QTextCursor at = field_->textCursor();
    at.setPosition(edited.caret);
    field_->setTextCursor(at);
}

void Composer::onTextChanged() {
    const QString now = text();
    if (args_.onMention && composer_text::typedAt(lastText_, now, field_->textCursor().position()))
        args_.onMention();
    // A signal that leaves the text the same keeps the highlighted command.
    if (now != lastText_ && !args_.commands.isEmpty()) {
        commandIndex_ = 0;
        // After Escape on "/he" the dismissal holds while the text stays "/he"; typing on to
        // "/hel" lifts it.
        if (commandState_.dismissedText != now) commandState_.dismissedText.reset();
        if (!now.isEmpty() && !now.startsWith('/')) commandState_.commandsOpen = false;
    }
    // Stored only now, since the mention and command checks above compare with the previous text.
    lastText_ = now;
    refresh();
}

}  // namespace fenk::ui
