/*
 * Turns group-call operations into back-end requests and their replies into JSON or typed values.
 * Each operation builds a path and body for req, which adds the device header, runs the transport
 * and, on failure, reports a call held on another device before passing the error on. bizTransport
 * supplies a transport that puts the paths under "/gcalls". The gcall_api functions make no
 * requests; they only read session descriptions.
 */
#include "gcalls/gcall_api.h"

#include "api/biz_api.h"
#include "util/json_safe.h"

#include <QRegularExpression>

namespace fenk::gcalls {
namespace {

// The id is escaped as one path segment while op is appended as given, so op must need no
// escaping: "c1" with "join" gives "/c1/join".
QString callPath(const QString& callID, const char* op) {
    return QLatin1Char('/') + api::BizApi::seg(callID) + QLatin1Char('/') + QLatin1String(op);
}

// A null, array or text reply becomes {}, so callers can look up members without checking the type
// first.
Json objectOrEmpty(const Json& reply) {
    return reply.is_object() ? reply : Json::object();
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

}  // namespace

GcallApi::GcallApi(Transport transport, std::function<QString()> device)
    : transport_(std::move(transport)), device_(std::move(device)) {}

// The returned function keeps a bare pointer, so biz must outlive every copy of the transport and
// any request still running.
GcallApi::Transport GcallApi::bizTransport(api::BizApi& biz) {
    api::BizApi* b = &biz;
    return [b](QByteArray method, QString path, std::optional<Json> body, api::HeaderList headers) -> QCoro::Task<Json> {
        api::BizApi::Options options;
        // A GET without a body stays without one; other methods get {} instead, as a join that is
        // not a rejoin does.
        if (body) options.body = std::move(*body);
        else if (method != "GET") options.body = Json::object();
        if (!headers.isEmpty()) options.extra = std::move(headers);
        auto job = b->_req(std::move(method), QStringLiteral("/gcalls") + path, std::move(options));
        co_return co_await std::move(job);
    };
}

// The object must stay alive until the request ends, because onOtherDevice is read after the wait;
// callers need to hold their shared pointer across it.
QCoro::Task<Json> GcallApi::req(QByteArray method, QString path, std::optional<Json> body) {
    api::HeaderList headers;
    const QString id = device();
    if (!id.isEmpty()) headers.append({"X-Fenk-Device", id.toUtf8()});
    std::exception_ptr failure;
    try {
        auto job = transport_(std::move(method), std::move(path), std::move(body), std::move(headers));
        co_return co_await std::move(job);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs before the rethrow, so the listener has been told by the time the caller sees the
    // error.
    if (onOtherDevice && gcall_models::gcallErrCode(failure) == QLatin1String("other_device")) onOtherDevice();
    std::rethrow_exception(failure);
}

QCoro::Task<Json> GcallApi::start(QString groupID, QString media) {
    auto job = req("POST", QString(), Json{{"groupID", utf8(groupID)}, {"media", utf8(media)}});
    co_return objectOrEmpty(co_await std::move(job));
}

QCoro::Task<GcallApi::Mine> GcallApi::mine() {
    auto job = req("GET", QStringLiteral("/mine"));
    const Json reply = co_await std::move(job);
    co_return Mine{GcallView::fromJson(jsafe::member(reply, "call")),
                   gcall_models::readStr(jsafe::member(reply, "device"))};
}

QCoro::Task<GcallGroup> GcallApi::group(QString groupID) {
    auto job = req("GET", QStringLiteral("/group/") + api::BizApi::seg(groupID));
    co_return GcallGroup::fromJson(co_await std::move(job));
}

QCoro::Task<Json> GcallApi::setAdminOnly(QString groupID, bool on) {
    auto job = req("PUT", QStringLiteral("/group/") + api::BizApi::seg(groupID) + QStringLiteral("/setting"),
                   Json{{"adminOnly", on}});
    co_return co_await std::move(job);
}

QCoro::Task<Json> GcallApi::join(QString callID, bool rejoin) {
    auto job = req("POST", callPath(callID, "join"), rejoin ? std::optional<Json>(Json{{"rejoin", true}}) : std::nullopt);
    co_return objectOrEmpty(co_await std::move(job));
}

QCoro::Task<Json> GcallApi::push(QString callID, QString sdp, QList<GcallTrack> tracks) {
    Json list = Json::array();
    for (const GcallTrack& t : tracks) list.push_back(Json{{"mid", utf8(t.mid)}, {"kind", utf8(t.kind)}});
    auto job = req("POST", callPath(callID, "push"), Json{{"sdp", utf8(sdp)}, {"tracks", std::move(list)}});
    co_return objectOrEmpty(co_await std::move(job));
}

QCoro::Task<Json> GcallApi::pull(QString callID, QList<GcallTrack> tracks) {
    Json list = Json::array();
    for (const GcallTrack& t : tracks) list.push_back(Json{{"uid", utf8(t.uid)}, {"kind", utf8(t.kind)}});
    auto job = req("POST", callPath(callID, "pull"), Json{{"tracks", std::move(list)}});
    co_return objectOrEmpty(co_await std::move(job));
}

QCoro::Task<Json> GcallApi::renegotiate(QString callID, QString sdp) {
    auto job = req("POST", callPath(callID, "renegotiate"), Json{{"sdp", utf8(sdp)}});
    co_return co_await std::move(job);
}

// An unset flag is left out, which differs from false: only mic set to false gives {"mic": false}
// and says nothing of the camera.
Json GcallApi::stateBody(const StateFlags& f) {
    Json body = Json::object();
    if (f.mic) body["mic"] = *f.mic;
    if (f.cam) body["cam"] = *f.cam;
    if (f.screen) body["screen"] = *f.screen;
    if (f.live) body["live"] = *f.live;
    return body;
}

QCoro::Task<std::optional<GcallView>> GcallApi::state(QString callID, StateFlags flags) {
    auto job = req("POST", callPath(callID, "state"), stateBody(flags));
    const Json reply = co_await std::move(job);
    const Json& call = jsafe::member(reply, "call");
    // The view may sit under "call" or be the reply itself.
    co_return GcallView::fromJson(call.is_null() ? reply : call);
}

QCoro::Task<Json> GcallApi::ice(QString callID) {
    auto job = req("POST", callPath(callID, "ice"));
    co_return objectOrEmpty(co_await std::move(job));
}

QCoro::Task<Json> GcallApi::op(QString callID, QString name) {
    auto job = req("POST", QLatin1Char('/') + api::BizApi::seg(callID) + QLatin1Char('/') + api::BizApi::seg(name));
    co_return co_await std::move(job);
}

namespace gcall_api {

std::optional<QString> sdpIn(const Json& reply) {
    for (const char* key : {"sdp", "sessionDescription", "answer", "offer"}) {
        const Json& v = jsafe::member(reply, key);
        // Empty text or another type does not end the search: {"sdp": "", "answer": {"sdp":
        // "v=0"}} passes over the first key and returns "v=0".
        const Json& text = v.is_object() ? jsafe::member(v, "sdp") : v;
        if (text.is_string() && !jsafe::textOf(text).empty()) return QString::fromStdString(jsafe::textOf(text));
    }
    return std::nullopt;
}

QHash<QString, QString> midsFromSdp(const QString& sdp) {
    // The lookahead leaves "m=" at the start of the next section; what precedes the first break is
    // the session part, dropped below.
    static const QRegularExpression sectionBreak(QStringLiteral("\r?\n(?=m=)"));
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    QHash<QString, QString> out;
    QStringList sections = sdp.split(sectionBreak);
    if (!sections.isEmpty()) sections.removeFirst();
    for (const QString& section : sections) {
        QString mid, track;
        for (const QString& line : section.split(lineBreak)) {
            if (line.startsWith(QLatin1String("a=mid:"))) mid = line.mid(6).trimmed();
            if (line.startsWith(QLatin1String("a=msid:"))) {
                // The value is a stream id, then a track id: "a=msid:s1 t1" beside "a=mid:0" gives
                // t1 -> 0. A section without a track id yields no entry.
                const QStringList parts = line.mid(7).trimmed().split(QLatin1Char(' '));
                if (parts.size() >= 2) track = parts.at(1);
            }
        }
        if (!mid.isEmpty() && !track.isEmpty()) out.insert(track, mid);
    }
    return out;
}

}  // namespace gcall_api
}  // namespace fenk::gcalls
