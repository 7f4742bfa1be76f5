#pragma once
// Messages the server holds for a user and sends at their time. Kept in the
// program's data under "scheduled"; time comes from an injectable source and
// the due ones go out when sendDue() runs (a timer in the program, a test's
// call otherwise), so tests move time without waiting.
#include "util/json.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace fenk::backend {

class ScheduledBook {
public:
    static constexpr qint64 kMinAheadMs = 60'000;
    static constexpr qint64 kMaxAheadMs = 365LL * 24 * 3600 * 1000;
    // A request reaches the server a moment after the client checked the time.
    static constexpr qint64 kGraceMs = 500;
    static constexpr int kMaxPerUser = 500;

    using Now = std::function<qint64()>;
    // Sends one message as its owner; answers an error text, empty when sent.
    using Send = std::function<QString(const QString& owner, const Json& record)>;

    ScheduledBook(Json& data, Now now, Send send);

    static bool windowOk(qint64 atMs, qint64 nowMs);

    // The owner's entries of one conversation, as the client reads them.
    Json list(const QString& owner, const QString& conversationID) const;
    // A checked body; answers the stored record or an error text.
    std::variant<Json, QString> add(const QString& owner, const QString& conversationID,
                                    qint64 atMs, qint64 contentType, const Json& content,
                                    const QString& ex);
    // Empty when done; "not found" (also another user's entry), "window", "sending".
    QString reschedule(const QString& owner, const QString& id, qint64 atMs);
    QString remove(const QString& owner, const QString& id);
    QString sendNow(const QString& owner, const QString& id);
    // Sends every pending entry whose time has come; answers how many went out.
    int sendDue();

    static Json clientRecord(const Json& stored);

private:
    Json& entries();
    Json* find(const QString& owner, const QString& id);
    bool deliver(Json& entry);

    Json& data_;
    Now now_;
    Send send_;
};

}  // namespace fenk::backend
