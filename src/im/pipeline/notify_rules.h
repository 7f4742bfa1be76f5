#pragma once
// Whether a received message deserves a desktop notice and what it says, and
// the notices shown per conversation (for the title count and revokes).
#include "imsdk/im_types.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace fenk {

struct LocalNotice {
    QString title, body;
};

namespace notify_rules {
bool mentionsMe(const imsdk::ImMessage& m, const std::optional<QString>& myUserID);
// conversation: the conversation record (showName, recvMsgOpt) or nullopt.
std::optional<LocalNotice> notificationFor(const imsdk::ImMessage& m,
                                           const std::optional<Json>& conversation,
                                           bool hidePreview, bool isChannel,
                                           const std::optional<QString>& myUserID, bool isPrivate,
                                           const std::optional<QString>& openConversationID);
}  // namespace notify_rules

class NoticeBook {
public:
    static constexpr int kMaxPerChat = 50;
    struct Revoked {
        QString conversationID;
        std::optional<QString> newestBody;
        int remaining = 0;
    };

    void add(const QString& conversationID, const QString& clientMsgID, const QString& body);
    int count(const QString& conversationID) const;
    std::optional<Revoked> revoke(const QString& clientMsgID);
    void clear(const QString& conversationID);
    void clearAll();

private:
    QHash<QString, QList<std::pair<QString, QString>>> byChat_;
    QHash<QString, QString> byMsg_;
};

}  // namespace fenk
