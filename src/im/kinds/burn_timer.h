#pragma once
// One pending burn deletion and the insertion-ordered table of them.
#include "util/json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace fenk {

struct BurnTimer {
    QString conversationID;
    qint64 seq = 0;
    qint64 deadline = 0;  // epoch ms at which the message is due
    QStringList media;    // downloaded copies to forget with it

    Json toJson() const;
    static std::optional<BurnTimer> fromJson(const Json& j);
    bool operator==(const BurnTimer&) const = default;
};

// Timers by clientMsgID, iterated in insertion order (the sweep relies on it).
class BurnTimers {
public:
    bool contains(const QString& id) const { return byId_.contains(id); }
    const BurnTimer* find(const QString& id) const;
    void put(const QString& id, const BurnTimer& t);  // replaces in place
    bool remove(const QString& id);
    void clear();
    bool isEmpty() const { return order_.isEmpty(); }
    int size() const { return int(order_.size()); }
    const QStringList& ids() const { return order_; }

    Json toJson() const;
    static BurnTimers fromJson(const Json& j);  // object of timers; others skipped

private:
    QStringList order_;
    QHash<QString, BurnTimer> byId_;
};

}  // namespace fenk
