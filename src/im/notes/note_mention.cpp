/*
 * Reads a note mention out of a custom message and words it for whoever is looking at it. The text
 * and the summary both go through noteMentionOf first and give none for any other message, then
 * compare the sender with me to pick the wording.
 */
#include "im/notes/note_mention.h"

#include "services/i18n.h"

namespace fenk::notes {

namespace {
QString peerOr(const std::optional<QString>& name) {
    return name && !name->isEmpty() ? *name : i18n::t("im.serviceText.other");
}
}  // namespace

std::optional<NoteMention> noteMentionOf(const kinds::Msg& m) {
    const auto p = kinds::customPayload(m, "fenk.note", "fenk.note");
    if (!p || kinds::str(*p, "op") != QLatin1String("mention")) return std::nullopt;
    NoteMention out{kinds::str(*p, "note"), kinds::str(*p, "comment"), kinds::str(*p, "title")};
    // Only the note is required; an empty comment or title still makes a tip, and noteMentionText
    // puts a placeholder for the title.
    if (out.note.isEmpty()) return std::nullopt;
    return out;
}

bool isNoteTip(const kinds::Msg& m) { return noteMentionOf(m).has_value(); }

std::optional<QString> noteMentionText(const kinds::Msg& m, const std::optional<QString>& me,
                                       const std::optional<QString>& peerName) {
    const auto tip = noteMentionOf(m);
    if (!tip) return std::nullopt;
    const QString title = tip->title.isEmpty() ? i18n::t("noteCollab.untitledDoc") : tip->title;
    // The sender's own copy names the peer, the other side's names the sender. With me unset, the
    // message is worded as someone else's.
    if (me && *me == kinds::sendID(m))
        return i18n::t("noteCollab.mentionTipMine", {{"title", title}, {"name", peerOr(peerName)}});
    const QString nick = kinds::str(m, "senderNickname");
    return i18n::t("noteCollab.mentionTip", {{"name", nick.isEmpty() ? i18n::t("im.serviceText.other") : nick},
                                             {"title", title}});
}

std::optional<QString> noteMentionSummary(const kinds::Msg& m, const std::optional<QString>& me,
                                          const std::optional<QString>& peerName) {
    if (!isNoteTip(m)) return std::nullopt;
    if (me && *me == kinds::sendID(m)) return i18n::t("noteCollab.mentionSummaryMine", {{"name", peerOr(peerName)}});
    return i18n::t("noteCollab.mentionSummary");
}

}  // namespace fenk::notes
