#pragma once
// Posts that a channel's admins leave with the server to be sent at their
// time, kept in data "channelScheduled" (group id -> [entry]). Time comes
// from an injectable source and due entries go out when sendDue() runs (a
// timer in the program, a test's call otherwise). Sending re-checks that the
// author is still an admin: one who was demoted meanwhile gets the entry
// marked failed, not published in their name.
#include "util/json.h"

#include <QString>

#include <functional>
#include <variant>

namespace fenk::backend {

class ChannelScheduleBook {
public:
    static constexpr qint64 kGraceMs = 2'000;  // a request reaches the server a moment late
    static constexpr qint64 kMaxAheadMs = 366LL * 24 * 3600 * 1000;
    static constexpr int kMaxPerChannel = 100;
    static constexpr qsizetype kMaxText = 4096, kMaxPushText = 1000;
    static constexpr size_t kMaxContentBytes = 64 * 1024;

    using Now = std::function<qint64()>;
    // Publishes one entry as its author; answers an error text, empty when sent.
    using Send = std::function<QString(const QString& groupID, const Json& entry)>;
    // The author's role in the channel now (100 owner, 60 admin, ...).
    using Role = std::function<int(const QString& groupID, const QString& user)>;
    // Marks a channel's entries changed for the commit.
    using Touch = std::function<void(const QString& groupID)>;

    ChannelScheduleBook(Json& data, Now now, Send send, Role role, Touch touch);

    // The entries of a channel as the client reads them, soonest first.
    Json list(const QString& groupID) const;
    // A checked entry; answers the client record or why it was refused.
    std::variant<Json, QString> add(const QString& groupID, const QString& author, qint64 atMs,
                                    qint64 contentType, const Json& content, const QString& pushText);
    // Empty when removed; "not found" or "sending".
    QString remove(const QString& groupID, const QString& id);
    // Sends every waiting entry whose time has come; answers how many went out.
    int sendDue();
    // Whether any entry still waits (the program's timer runs only then).
    bool anyWaiting() const;

    static QString contentRefusal(qint64 contentType, const Json& content);
    static Json clientRecord(const Json& stored);

private:
    Json& all();
    const Json& allConst() const;

    Json& data_;
    Now now_;
    Send send_;
    Role role_;
    Touch touch_;
};

}  // namespace fenk::backend
