#pragma once
// The back end's group-call operations ("/biz/gcalls"). Every request names
// this device ("X-Fenk-Device") when its id is known; a refusal saying the
// user is in the call on another device first tells onOtherDevice, then
// fails as any other.
#include "api/http_client.h"
#include "gcalls/gcall_models.h"

#include <qcoro/qcorotask.h>
#include <QHash>

#include <functional>
#include <optional>

namespace fenk::api {
class BizApi;
}

namespace fenk::gcalls {

// A track offered at the relay or asked of it.
struct GcallTrack {
    QString mid{};   // push: the local media id
    QString uid{};   // pull: the publisher
    QString kind{};  // "audio", "video", "screen"
};

class GcallApi {
public:
    // method, path below "/gcalls" (encoded), body (none: {} for all but GET), headers.
    using Transport =
        std::function<QCoro::Task<Json>(QByteArray method, QString path, std::optional<Json> body, api::HeaderList headers)>;

    GcallApi(Transport transport, std::function<QString()> device);
    // The back-end client of the signed-in account as transport.
    static Transport bizTransport(api::BizApi& biz);

    QString device() const { return device_ ? device_() : QString(); }
    std::function<void()> onOtherDevice;

    QCoro::Task<Json> start(QString groupID, QString media);
    struct Mine {
        std::optional<GcallView> call{};
        QString device{};
    };
    QCoro::Task<Mine> mine();
    QCoro::Task<GcallGroup> group(QString groupID);
    QCoro::Task<Json> setAdminOnly(QString groupID, bool on);
    QCoro::Task<Json> join(QString callID, bool rejoin = false);
    QCoro::Task<Json> push(QString callID, QString sdp, QList<GcallTrack> tracks);
    QCoro::Task<Json> pull(QString callID, QList<GcallTrack> tracks);
    QCoro::Task<Json> renegotiate(QString callID, QString sdp);
    struct StateFlags {
        std::optional<bool> mic{}, cam{}, screen{}, live{};
    };
    QCoro::Task<std::optional<GcallView>> state(QString callID, StateFlags flags);
    QCoro::Task<Json> ice(QString callID);
    // name: "leave", "decline" or "ping".
    QCoro::Task<Json> op(QString callID, QString name);

    // The request body of state (only the flags given, in wire order).
    static Json stateBody(const StateFlags& flags);

private:
    QCoro::Task<Json> req(QByteArray method, QString path, std::optional<Json> body = std::nullopt);

    Transport transport_;
    std::function<QString()> device_;
};

namespace gcall_api {

// The session description in a reply: "sdp", "sessionDescription", "answer",
// "offer" in that order, as text or as an object's "sdp"; none when absent.
std::optional<QString> sdpIn(const Json& reply);
// Track id -> media id of each media section of a local offer.
QHash<QString, QString> midsFromSdp(const QString& sdp);

}  // namespace gcall_api
}  // namespace fenk::gcalls
