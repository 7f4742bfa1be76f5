#pragma once
// Takes the current toast away at once when it shows this text (a "working…"
// toast whose work is done); any other toast stays.
#include <QString>

namespace fenk::common {
void dismissToast(const QString& text);
}  // namespace fenk::common
