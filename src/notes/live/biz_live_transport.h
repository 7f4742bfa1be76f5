#pragma once
// The live transport over the back end's REST client: the event stream
// (GET ".../live", 70 s receive time-out, UTF-8 decoded across chunks, one
// fresh SseParser per connection) and the ops, presence and version requests,
// with their failures classified once, here.
#include "notes/live/live_transport.h"

namespace fenk::api {
class BizApi;
}

namespace fenk::notes {

class BizLiveTransport : public LiveTransport {
public:
    static constexpr qint64 kStreamReceiveTimeoutMs = 70'000;

    explicit BizLiveTransport(api::BizApi& biz) : biz_(biz) {}

    std::unique_ptr<LiveSubscription> connect(const QString& noteID, const QString& cid,
                                              std::optional<qint64> since, LiveStreamHandlers handlers) override;
    QCoro::Task<void> postOps(QString noteID, qint64 base, Delta delta, QString cid) override;
    QCoro::Task<void> presence(QString noteID, QString cid, std::optional<NoteSel> sel) override;
    QCoro::Task<qint64> version(QString noteID) override;

private:
    api::BizApi& biz_;
};

}  // namespace fenk::notes
