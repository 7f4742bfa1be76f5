/*
 * Works out text edits and command lists from the values passed in, keeping no state of its own.
 */
#include "ui/composer/composer_text.h"

#include <QTextBoundaryFinder>

namespace fenk::ui::composer_text {

Edited deleteBefore(const QString& text, int end) {
    if (end < 0 || end > text.size()) end = int(text.size());
    if (end == 0) return {text, 0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(end);
    // end may sit inside a cluster (a caret put between surrogates); the
    // previous boundary is then where that cluster starts.
    const qsizetype start = finder.toPreviousBoundary();
    // For a letter and a two-unit emoji, end 3 gives start 1, so remove takes both units.
    const int from = start < 0 ? 0 : int(start);
    QString out = text;
    out.remove(from, end - from);
    return {out, from};
}

bool typedAt(const QString& before, const QString& after, int caret) {
    if (after.size() != before.size() + 1) return false;
    if (caret < 1 || caret > after.size()) return false;
    // From "ab" to "a@b" the caret is 2 and index 1 is checked.
    return after.at(caret - 1) == QLatin1Char('@');
}

QList<BotCommand> shownCommands(const QList<BotCommand>& commands, bool canSendCommand,
                                const QString& text, const CommandState& state) {
    if (!canSendCommand || commands.isEmpty()) return {};
    if (state.dismissedText && *state.dismissedText == text) return {};
    // A result wins even when its list is empty; commandsOpen counts only without one.
    if (auto matches = bot::commandMatches(text, commands)) return *matches;
    if (state.commandsOpen) return commands;
    return {};
}

}  // namespace fenk::ui::composer_text
