#pragma once
// The story editor's small questions: the text of an overlay with its colour,
// a sticker, and the audience. Each resolves with the choice, or nothing when
// it was dismissed.
#include "feed/story_records.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>
#include <utility>

class QWidget;

namespace fenk::ui::stories::editor {

// (text, "#RRGGBB"); the text as typed (the caller trims it).
QCoro::Task<std::optional<std::pair<QString, QString>>> askText(const QWidget* context, QString text, QString color);
QCoro::Task<std::optional<QString>> askSticker(const QWidget* context);
// "square", "public", "include" or "exclude". square: the user's square
// state, none while it is not known.
QCoro::Task<std::optional<QString>> askAudience(const QWidget* context, QString current,
                                                std::optional<fenk::stories::SquareMe> square);

}  // namespace fenk::ui::stories::editor
