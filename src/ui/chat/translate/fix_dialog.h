#pragma once
// The dialog in which the user corrects a message's translation: a field of
// 2 to 5 lines, at most 200 characters, keyed "fix-input".
#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>

class QWidget;

namespace fenk::ui::chat::translate {

// The trimmed text on "Done"; nothing on cancel or dismissal.
QCoro::Task<std::optional<QString>> askFixedTranslation(QWidget* context, QString initial);

}  // namespace fenk::ui::chat::translate
