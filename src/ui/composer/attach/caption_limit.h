#pragma once
// The caption length rule of the send preview and the caption editor, in
// Unicode code points (an emoji outside the basic plane counts once).
#include <QString>

namespace fenk::ui::caption_limit {

constexpr int kMax = 1024;
// A text over the limit is cut to this many, well below it, so the cut is
// plain to see and leaves room to finish the thought.
constexpr int kCut = 512;

int codePoints(const QString& text);
QString firstCodePoints(const QString& text, int n);

// The caption the preview opens with: the text when it fits, else its first
// kCut code points (the chat keeps its composer text in that case).
QString fit(const QString& caption);

struct Edit {
    QString text;
    int caret = -1;  // -1: leave the caret where the edit put it
    bool accepted = true;
};
// An edit from old to now: kept when it fits; refused when old was already
// full; otherwise the new text's first kCut code points, caret at the end.
Edit formatEdit(const QString& old, const QString& now);

}  // namespace fenk::ui::caption_limit
