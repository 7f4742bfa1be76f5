#pragma once
// Texts of the search result list: a window of text around the first match,
// the text cut into matched and unmatched parts, and the line of one hit.
#include "imsdk/im_types.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <optional>
#include <utility>

namespace fenk::msg_search {

constexpr int kSnippetLength = 120;  // UTF-16 code units
constexpr int kSnippetLead = 24;     // shown before the match

// Case-insensitive, the query taken literally.
QRegularExpression matcher(const QString& query);
QString searchSnippet(const QString& text, const QString& query);
// (part, matched) in order; the whole text unmatched for an empty query.
QList<std::pair<QString, bool>> matchParts(const QString& text, const QString& query);
// edits: clientMsgID -> edited text (captions of media count as edits too).
QString resultText(const imsdk::ImMessage& m, const std::optional<QString>& myUserID,
                   const QHash<QString, QString>& edits);

}  // namespace fenk::msg_search
