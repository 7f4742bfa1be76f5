/*
 * Reads group invitation replies into records and words them for the user with texts from i18n::t.
 * It also recognises one kind of failure by its message.
 */
#include "api/records/group_records.h"

#include "api/records/iso_time.h"
#include "api/reply_reader.h"
#include "services/i18n.h"

namespace fenk::api {

namespace {
QStringList userIdsOf(const Json& j, std::string_view key) {
    QStringList out;
    // Empty strings and other kinds are dropped, so the list sizes that message() adds up count
    // non-empty ids.
    for (const Json& item : list(j, key))
        if (item.is_string() && !item.get_ref<const std::string&>().empty())
            out.append(textOf(item));
    return out;
}
}  // namespace

InviteInfo InviteInfo::fromJson(const Json& j) {
    return {needStr(j, "groupID"), str(j, "groupName"), integer(j, "memberCount"),
            flag(j, "needApply")};
}

InviteResult InviteResult::fromJson(const Json& j) {
    return {userIdsOf(j, "joined"), userIdsOf(j, "pending")};
}

QString InviteResult::message() const {
    const qsizetype n = joined.size() + pending.size();
    if (n == 0) return i18n::t(QStringLiteral("util.presence.alreadyInGroup"));
    // Here n counts both lists: 2 joined and 1 pending give n = 3 and pending = 1.
    if (!pending.isEmpty())
        return i18n::t(QStringLiteral("util.presence.invitedPending"),
                       {{QStringLiteral("n"), n}, {QStringLiteral("pending"), pending.size()}});
    return i18n::t(QStringLiteral("util.presence.invited"), {{QStringLiteral("n"), n}});
}

GroupInvite GroupInvite::fromJson(const Json& j) {
    return {str(j, "id"),      str(j, "groupID"),     str(j, "groupName"),
            str(j, "inviter"), str(j, "inviterName"), localTimeOf(member(j, "createdAt"))};
}

QString GroupInvite::text() const {
    // Falls back from the name to the id, then to a general word; the group below has no third
    // step, so its text can be empty.
    QString who = !inviterName.isEmpty() ? inviterName
                  : !inviter.isEmpty()   ? inviter
                                         : i18n::t(QStringLiteral("util.presence.someone"));
    const QString group = groupName.isEmpty() ? groupID : groupName;
    return i18n::t(QStringLiteral("util.presence.inviteText"),
                   {{QStringLiteral("who"), who}, {QStringLiteral("group"), group}});
}

bool needsInviteConsent(const std::exception& error) {
    // A plain substring search in the error's text: if that wording changes or is translated, the
    // result is false.
    return QString::fromUtf8(error.what()).contains(QStringLiteral("进群需要我同意"));
}

}  // namespace fenk::api
