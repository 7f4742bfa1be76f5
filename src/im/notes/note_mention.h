#pragma once
// The note-mention tip: a custom message {"type": "fenk.note", "op":
// "mention", "note", "comment", "title"} telling a user that someone named
// them in a comment; its service line and its one-line summary.
#include "util/json_read.h"

#include <optional>

namespace fenk::notes {

struct NoteMention {
    QString note{};
    QString comment{};
    QString title{};
};

std::optional<NoteMention> noteMentionOf(const kinds::Msg& m);
bool isNoteTip(const kinds::Msg& m);
std::optional<QString> noteMentionText(const kinds::Msg& m, const std::optional<QString>& me,
                                       const std::optional<QString>& peerName);
std::optional<QString> noteMentionSummary(const kinds::Msg& m, const std::optional<QString>& me,
                                          const std::optional<QString>& peerName);

}  // namespace fenk::notes
