/*
 * Prepares the texts of a search result list. searchSnippet and matchParts share one matcher, so
 * the window is placed by the same literal, case-insensitive rule that marks the hits inside it.
 * resultText works apart from them and gives a message's line with its edited caption applied.
 */
#include "im/pipeline/search_snippets.h"

#include "im/kinds/caption.h"
#include "im/kinds/msg_rules.h"

namespace fenk::msg_search {

namespace {
const QString kEllipsis = QStringLiteral("\u2026");
}

QRegularExpression matcher(const QString& query) {
    return QRegularExpression(QRegularExpression::escape(query),
                              QRegularExpression::CaseInsensitiveOption);
}

QString searchSnippet(const QString& text, const QString& query) {
    // Line breaks and runs of spaces become one space, and the positions below count in this
    // flattened text.
    const QString flat = text.simplified();
    if (query.isEmpty()) {
        if (flat.size() <= kSnippetLength) return flat;
        return flat.left(kSnippetLength) + kEllipsis;
    }
    const auto match = matcher(query).match(flat);
    const qsizetype at = match.hasMatch() ? match.capturedStart() : 0;
    // In a text of 300 units with a match at 100, start is 76 and end 196, with an ellipsis on
    // both sides. A match at 24 or earlier, or none, starts the window at 0.
    const qsizetype start = at > kSnippetLead ? at - kSnippetLead : 0;
    const qsizetype end = std::min<qsizetype>(start + kSnippetLength, flat.size());
    QString out;
    if (start > 0) out += kEllipsis;
    out += flat.mid(start, end - start);
    if (end < flat.size()) out += kEllipsis;
    return out;
}

QList<std::pair<QString, bool>> matchParts(const QString& text, const QString& query) {
    // An empty pattern would match at every position, so it never reaches the matcher.
    if (query.isEmpty()) return {{text, false}};
    QList<std::pair<QString, bool>> parts;
    qsizetype last = 0;
    auto it = matcher(query).globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // Joined in order, the parts give back the text: "abcab" with query "B" gives a, b, ca, b,
        // with both b parts marked. Adjacent matches add no empty part between them.
        if (m.capturedStart() > last)
            parts.append({text.mid(last, m.capturedStart() - last), false});
        parts.append({m.captured(), true});
        last = m.capturedEnd();
    }
    if (last < text.size()) parts.append({text.mid(last), false});
    return parts;
}

QString resultText(const imsdk::ImMessage& m, const std::optional<QString>& myUserID,
                   const QHash<QString, QString>& edits) {
    Json msg = m.json();
    const int type = m.contentType();
    const QString id = qstr(m.clientMsgID());
    const bool captioned = type == 102 || type == 104 || type == 105;
    // Only captions are replaced here; an edit of any other type is ignored. It must precede both
    // branches below, as each reads msg.
    if (captioned && edits.contains(id)) msg = msg_rules::withEditedText(msg, edits.value(id));
    if (type == 105) {
        const Json file = imsdk::ImMessage(msg).fileElem();
        QString out = file.contains("fileName") && file["fileName"].is_string()
                          ? qstr(file["fileName"].get<std::string>())
                          : QString();
        const QString cap = caption::captionOf(msg);
        if (!cap.isEmpty()) out += QLatin1Char(' ') + cap;
        return out;
    }
    return msg_rules::summaryOf(msg, myUserID);
}

}  // namespace fenk::msg_search
