/*
 * Converts a note's access rules to and from JSON and computes changed copies of them. Reading
 * passes each role through ruleRole(), so unknown words never enter the rules that way, while
 * writing puts out whatever the rules hold. The functions that set a rule share upsert(), which
 * keeps a replaced rule at its old position. The two chat functions sit on top: one reads the
 * present choice for a chat out of the rules, the other writes a new choice back, and both look at
 * the group id before the user id.
 */
#include "notes/book/note_access.h"

#include "api/reply_reader.h"

#include <QRegularExpression>

namespace fenk::notes {

// The match is exact: "Edit" or a number gives "", which callers treat as no role.
QString ruleRole(const Json& value) {
    const QString role = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    return role == QLatin1String("view") || role == QLatin1String("edit") ? role : QString();
}

NoteAccess NoteAccess::fromJson(const Json& json) {
    NoteAccess a;
    a.everyone = ruleRole(api::member(json, "everyone"));
    a.friends = ruleRole(api::member(json, "friends"));
    for (const Json& g : api::list(json, "groups")) {
        const Json& id = api::member(g, "id");
        NoteGroupRule rule{id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString(),
                           ruleRole(api::member(g, "member")), ruleRole(api::member(g, "admin"))};
        // A group needs an id and both roles. With member "view" and admin "none" the admin role
        // reads as "", and the whole entry is dropped rather than kept as half a rule.
        if (!rule.id.isEmpty() && !rule.member.isEmpty() && !rule.admin.isEmpty()) a.groups.append(rule);
    }
    for (const Json& u : api::list(json, "users")) {
        const Json& id = api::member(u, "id");
        NoteUserRule rule{id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString(),
                          ruleRole(api::member(u, "role"))};
        if (!rule.id.isEmpty() && !rule.role.isEmpty()) a.users.append(rule);
    }
    return a;
}

// Empty roles are written as "" and not left out. Starting from Json::array() makes an empty list
// come out as [] instead of null.
Json NoteAccess::toJson() const {
    Json g = Json::array(), u = Json::array();
    for (const auto& r : groups)
        g.push_back({{"id", r.id.toStdString()}, {"member", r.member.toStdString()}, {"admin", r.admin.toStdString()}});
    for (const auto& r : users) u.push_back({{"id", r.id.toStdString()}, {"role", r.role.toStdString()}});
    return {{"everyone", everyone.toStdString()}, {"friends", friends.toStdString()}, {"groups", g}, {"users", u}};
}

namespace note_access {

namespace {
// Works on its own copy of the list and returns it. The first match is overwritten in place, and
// without a match the item goes to the end; later entries that also match stay as they were.
template <typename T, typename Test>
QList<T> upsert(QList<T> list, T item, Test test) {
    for (T& old : list)
        if (test(old)) {
            old = std::move(item);
            return list;
        }
    list.append(std::move(item));
    return list;
}
}  // namespace

NoteGroupRule groupRuleFor(const QString& groupID, GroupAccessOption option) {
    switch (option) {
    case GroupAccessOption::edit: return {groupID, QStringLiteral("edit"), QStringLiteral("edit")};
    case GroupAccessOption::adminEdit: return {groupID, QStringLiteral("view"), QStringLiteral("edit")};
    case GroupAccessOption::view: break;
    }
    // Reached by view and by a value outside the enum, so the fallback grants the lesser role to
    // both.
    return {groupID, QStringLiteral("view"), QStringLiteral("view")};
}

// The member role is looked at first, so member "edit" with admin "view" counts as edit. Turning
// that option back with groupRuleFor() gives "edit" for both, so the round trip does not preserve
// this pair.
GroupAccessOption groupOptionOf(const NoteGroupRule& rule) {
    if (rule.member == QLatin1String("edit")) return GroupAccessOption::edit;
    if (rule.admin == QLatin1String("edit")) return GroupAccessOption::adminEdit;
    return GroupAccessOption::view;
}

NoteAccess withGroupRule(const NoteAccess& rules, const QString& groupID, GroupAccessOption option) {
    NoteAccess out = rules;
    out.groups = upsert(rules.groups, groupRuleFor(groupID, option), [&](const NoteGroupRule& r) { return r.id == groupID; });
    return out;
}

// Removes all entries with this id; an id that is not listed yields an equal copy.
NoteAccess withoutGroup(const NoteAccess& rules, const QString& groupID) {
    NoteAccess out = rules;
    out.groups.removeIf([&](const NoteGroupRule& r) { return r.id == groupID; });
    return out;
}

// The role is stored unchecked, so callers must pass "view" or "edit": fromJson() drops a user
// with any other role.
NoteAccess withUserRule(const NoteAccess& rules, const QString& userID, const QString& role) {
    NoteAccess out = rules;
    out.users = upsert(rules.users, NoteUserRule{userID, role}, [&](const NoteUserRule& r) { return r.id == userID; });
    return out;
}

NoteAccess withoutUser(const NoteAccess& rules, const QString& userID) {
    NoteAccess out = rules;
    out.users.removeIf([&](const NoteUserRule& r) { return r.id == userID; });
    return out;
}

// A non-empty group id settles the answer alone: without a rule for that group the result is view,
// and the user's rule is not consulted. The result is never snapshot, which has no counterpart in
// the rules.
ChatShareChoice defaultChatChoice(const NoteAccess& rules, const std::optional<QString>& groupID,
                                  const std::optional<QString>& userID) {
    if (groupID && !groupID->isEmpty()) {
        for (const auto& r : rules.groups) {
            if (r.id != *groupID) continue;
            switch (groupOptionOf(r)) {
            case GroupAccessOption::adminEdit: return ChatShareChoice::adminEdit;
            case GroupAccessOption::edit: return ChatShareChoice::edit;
            case GroupAccessOption::view: return ChatShareChoice::view;
            }
        }
        return ChatShareChoice::view;
    }
    for (const auto& r : rules.users)
        if (userID && r.id == *userID) return r.role == QLatin1String("edit") ? ChatShareChoice::edit : ChatShareChoice::view;
    return ChatShareChoice::view;
}

// Writes one rule for the chat, replacing the one it had: a user with "edit" goes down to "view"
// when view is chosen.
NoteAccess withChatChoice(const NoteAccess& rules, ChatShareChoice choice, const std::optional<QString>& groupID,
                          const std::optional<QString>& userID) {
    // A snapshot is shared without giving access to the note itself, so the rules stay as they
    // are.
    if (choice == ChatShareChoice::snapshot) return rules;
    if (groupID && !groupID->isEmpty()) {
        const GroupAccessOption option = choice == ChatShareChoice::edit        ? GroupAccessOption::edit
                                         : choice == ChatShareChoice::adminEdit ? GroupAccessOption::adminEdit
                                                                                : GroupAccessOption::view;
        return withGroupRule(rules, *groupID, option);
    }
    // adminEdit tells group admins from members and has no meaning for a single user, so it
    // changes nothing here.
    if (!userID || userID->isEmpty() || choice == ChatShareChoice::adminEdit) return rules;
    return withUserRule(rules, *userID, choice == ChatShareChoice::edit ? QStringLiteral("edit") : QStringLiteral("view"));
}

// Only the check trims: " 1234 " passes, but the caller's text keeps its spaces.
bool validPublinkPassword(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{4,8}$"));
    return re.match(text.trimmed()).hasMatch();
}

}  // namespace note_access
}  // namespace fenk::notes
