#pragma once
// A note's access rules as the owner edits them (the back end evaluates
// them): a role for everyone with the link, one for the owner's friends, one
// pair per chat group and one per user. Values: every change makes a copy.
#include "util/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace fenk::notes {

struct NoteGroupRule {
    QString id{};
    QString member{};  // "view" or "edit"
    QString admin{};
    bool operator==(const NoteGroupRule&) const = default;
};

struct NoteUserRule {
    QString id{};
    QString role{};  // "view" or "edit"
    bool operator==(const NoteUserRule&) const = default;
};

struct NoteAccess {
    QString everyone{};  // "", "view" or "edit"
    QString friends{};
    QList<NoteGroupRule> groups{};
    QList<NoteUserRule> users{};

    static NoteAccess fromJson(const Json& json);
    Json toJson() const;
    bool isPrivate() const { return everyone.isEmpty() && friends.isEmpty() && groups.isEmpty() && users.isEmpty(); }
    bool operator==(const NoteAccess&) const = default;
};

enum class GroupAccessOption { view, edit, adminEdit };
enum class ChatShareChoice { view, edit, adminEdit, snapshot };

// "view" or "edit" as they are; anything else "".
QString ruleRole(const Json& value);

namespace note_access {

NoteGroupRule groupRuleFor(const QString& groupID, GroupAccessOption option);
GroupAccessOption groupOptionOf(const NoteGroupRule& rule);
NoteAccess withGroupRule(const NoteAccess& rules, const QString& groupID, GroupAccessOption option);
NoteAccess withoutGroup(const NoteAccess& rules, const QString& groupID);
NoteAccess withUserRule(const NoteAccess& rules, const QString& userID, const QString& role);
NoteAccess withoutUser(const NoteAccess& rules, const QString& userID);
ChatShareChoice defaultChatChoice(const NoteAccess& rules, const std::optional<QString>& groupID,
                                  const std::optional<QString>& userID);
NoteAccess withChatChoice(const NoteAccess& rules, ChatShareChoice choice, const std::optional<QString>& groupID,
                          const std::optional<QString>& userID);
// 4 to 8 ASCII digits after trimming.
bool validPublinkPassword(const QString& text);

}  // namespace note_access
}  // namespace fenk::notes
