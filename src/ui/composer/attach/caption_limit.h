#pragma once
// The caption length rule of the send preview and the caption editor, in
// Unicode code points (an emoji outside the basic plane counts once).
#include <QString>

namespace fenk::ui::caption_limit {

constexpr int kMax = 1024;

int codePoints(const QString& text);
QString firstCodePoints(const QString& text, int n);

// The caption the preview opens with: the text when it fits, else as much
// of it as fits (the chat keeps its composer text in that case).
QString fit(const QString& caption);

struct Edit {
    QString text;
    int caret = -1;  // -1: leave the caret where the edit put it
    bool accepted = true;
};
// An edit from old to now: kept when it fits; refused when old was already
// full; otherwise only the inserted part is cut so the whole just fits, with
// the caret after what was kept.
Edit formatEdit(const QString& old, const QString& now);

}  // namespace fenk::ui::caption_limit
