#pragma once
// Text rules of the composer that need no widget: deleting one user-perceived
// character, spotting a typed "@", and which bot commands are listed.
#include "api/records/bot_payload.h"

#include <QList>
#include <QString>

#include <optional>

namespace fenk::ui::composer_text {

struct Edited {
    QString text;
    int caret = 0;
};

// Removes the grapheme cluster before `end` (the caret or the selection's end;
// out of range: the end of the text); the caret goes where it began. At the
// start of the text nothing changes.
Edited deleteBefore(const QString& text, int end);

// True when the change typed exactly one "@" just before the caret.
bool typedAt(const QString& before, const QString& after, int caret);

struct CommandState {
    bool commandsOpen = false;            // the commands tool opened the full list
    std::optional<QString> dismissedText;  // Escape hid the list at this text
};

// The commands the composer lists for the typed text.
QList<BotCommand> shownCommands(const QList<BotCommand>& commands, bool canSendCommand,
                                const QString& text, const CommandState& state);

}  // namespace fenk::ui::composer_text
