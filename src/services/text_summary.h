#pragma once
// One-line summary of a message by its content type, in the user's language.
#include <QString>
#include <optional>

namespace fenk::text_util {

QString summarize(int contentType, const std::optional<QString>& fileName,
                  const std::optional<QString>& text = std::nullopt);

}  // namespace fenk::text_util
