#pragma once
// The Us space's circle: groups of chats the user moved there, cached per
// account in the preferences ("circle.<user id>") and changed through the
// back end; the membership test that also counts every chat with a pair
// peer; and the rules that take Us chats out of the ordinary chat list and
// its unread count while the Us space is in use.
#include "imsdk/im_types.h"
#include "util/json.h"
#include "util/observable.h"
#include "util/serial_gate.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace fenk {
class Preferences;
}

namespace fenk::circle {

struct CircleGroup {
    QString id{}, name{};
    QStringList chats{};
    // The name, or the default group's label.
    QString label() const;
    Json toJson() const;
    bool operator==(const CircleGroup&) const = default;
};

QString newGroupID();
QList<CircleGroup> parseCircle(const Json& value);

// The back end's side: each call answers with the whole circle.
struct CircleApi {
    std::function<QCoro::Task<Json>()> get;
    std::function<QCoro::Task<Json>(QList<Json> groups)> put;
    std::function<QCoro::Task<Json>(QString chat, QString group, QString name)> moveIn;
    std::function<QCoro::Task<Json>(QString chat)> moveOut;
};

class CircleStore : public QObject {
    Q_OBJECT
public:
    CircleStore(CircleApi api, Preferences& prefs, QObject* parent = nullptr);

    Observable<QList<CircleGroup>> groups;

    QCoro::Task<> load(QString userID);
    // Changes go one at a time; each builds on the circle as the previous
    // change left it, so quick edits never undo each other. Failures reach the caller.
    QCoro::Task<QString> addGroup(QString name);
    QCoro::Task<> deleteGroup(QString id);
    QCoro::Task<> rename(QString id, QString name);
    QCoro::Task<> moveIn(QString conversationID, std::optional<QString> group = std::nullopt, QString name = {});
    QCoro::Task<> moveOut(QString conversationID);

    std::optional<QString> groupOf(const QString& conversationID) const;
    bool contains(const QString& conversationID) const { return groupOf(conversationID).has_value(); }
    const std::optional<QString>& user() const { return user_; }
    // Forgets the account's groups (sign-out and account switch).
    void reset();

private:
    void store(const QList<CircleGroup>& list);
    QCoro::Task<> save(std::function<QList<CircleGroup>(QList<CircleGroup>)> change);

    CircleApi api_;
    Preferences& prefs_;
    std::optional<QString> user_{};
    quint64 generation_ = 0;
    SerialGate writes_;
};

struct UsMembers {
    QList<CircleGroup> groups{};
    QSet<QString> peers{};

    bool has(const imsdk::ImConversation& c) const;
    bool hasChat(const QString& conversationID, const std::optional<QString>& peer) const;
    bool inGroups(const QString& conversationID) const;
};

std::vector<imsdk::ImConversation> chatListChats(const std::vector<imsdk::ImConversation>& all,
                                                 const UsMembers& members, bool usActive);
// UsMembers::has for a pass over a long list, made once: the members' ids
// hashed as the records hold them, so that no record's id is converted.
std::function<bool(const imsdk::ImConversation&)> usChatTest(const UsMembers& members);
qint64 usUnread(const std::vector<imsdk::ImConversation>& all, const UsMembers& members);
qint64 chatsUnread(qint64 total, const std::vector<imsdk::ImConversation>& all, const UsMembers& members,
                   bool usActive);

}  // namespace fenk::circle
