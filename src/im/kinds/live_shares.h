#pragma once
// The signed-in user's live location shares, reloaded on demand.
#include "api/records/live_records.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <QObject>

#include <functional>

namespace fenk {

class LiveShares : public QObject {
    Q_OBJECT
public:
    // BizApi.liveShares
    using Fetch = std::function<QCoro::Task<QList<LiveShare>>()>;
    explicit LiveShares(Fetch fetch, std::function<qint64()> now = {}, QObject* parent = nullptr);

    // The user's shares; listeners hear of every fetched list and reset.
    Observable<QList<LiveShare>> shares;
    const QList<LiveShare>& value() const { return shares.get(); }
    bool loaded() const { return loaded_; }
    bool attached() const { return attached_; }
    qint64 now() const { return now_(); }

    void attach();
    QCoro::Task<> refresh();
    void reset();

    std::optional<LiveShare> byId(const QString& id) const;
    std::optional<LiveShare> shareWith(const std::optional<QString>& peer) const;
    std::optional<LiveShare> activeWith(const std::optional<QString>& peer) const;
    bool reporting() const;

private:
    Fetch fetch_;
    std::function<qint64()> now_;
    bool loaded_ = false;
    bool attached_ = false;
    int generation_ = 0;
};

}  // namespace fenk
