#pragma once
// The signed-in user's live location shares, reloaded on demand.
#include "im/kinds/live_records.h"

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

    const QList<LiveShare>& value() const { return shares_; }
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

signals:
    void changed();

private:
    Fetch fetch_;
    std::function<qint64()> now_;
    QList<LiveShare> shares_;
    bool loaded_ = false;
    bool attached_ = false;
    int generation_ = 0;
};

}  // namespace fenk
