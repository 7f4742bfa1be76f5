#pragma once
// The local back end with its media relay in this process, its loop on the
// main thread and nothing else there, and members of a group who speak to
// it over loopback from threads of their own: each signs in, and drives its
// own bare webrtcbin through the group-call routes. For benchmarks that
// time what the back end's loop and the relay do, not what an app does.
#include "backend/calls/media_relay/media_relay.h"
#include "backend/calls/media_relay/webrtc_steps.h"
#include "backend/program/local_server.h"
#include "backend/program/program_state.h"
#include "util/json_safe.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

namespace fenk::bench {

// The back end: five users (u1 alice .. u5 erin, password "<name>-pw") in
// group g1, owned by alice. Made and served on the main thread.
class RelayBackend {
public:
    RelayBackend() {
        Json users = Json::array();
        for (int i = 0; i < 5; ++i)
            users.push_back(Json{{"userID", "u" + std::to_string(i + 1)}, {"username", kNames[i]},
                                 {"nickname", kNames[i]}, {"password", std::string(kNames[i]) + "-pw"}});
        const Json seed = {{"users", users},
                           {"config", {{"gcallMaxPeople", 8}, {"gcallMaxVideo", 8}}},
                           {"groups", Json::array({Json{{"groupID", "g1"}, {"groupName", "Team"}, {"owner", "u1"},
                                                        {"members", {"u1", "u2", "u3", "u4", "u5"}}}})}};
        backend::applySeed(seed, server.accounts, server.pub, server.data);
        server.loadData();
        backend::relay::installMediaRelay(server);
        listening = server.listen();
        port = quint16(server.http.origin().port());
    }
    static constexpr const char* kNames[] = {"alice", "bob", "carol", "dave", "erin"};
    backend::LocalServer server;
    bool listening = false;
    quint16 port = 0;
};

// One signed-in device on a kept-alive socket; blocking, for a member's own thread.
class Client {
public:
    Client(quint16 port) : port_(port) {}
    bool signIn(const char* user) {
        const QByteArray md5 =
            QCryptographicHash::hash(QByteArray(user) + "-pw", QCryptographicHash::Md5).toHex();
        const Json body = {{"identifier", user}, {"password", md5.toStdString()}, {"deviceID", std::string(user) + "-pc"}};
        const Json reply = request("POST", "/chat-api/account/login", body);
        token_ = QByteArray::fromStdString(jsafe::text(reply, "imToken"));
        userID = jsafe::text(reply, "userID");
        if (token_.isEmpty()) std::fprintf(stderr, "%s could not sign in: %s\n", user, reply.dump().c_str());
        return !token_.isEmpty();
    }
    // The reply's JSON (its "data" when wrapped); null when none came.
    Json request(const QByteArray& method, const QByteArray& path, const std::optional<Json>& body = std::nullopt) {
        Json reply = once(method, path, body);
        if (!reply.is_null() || socket_.state() == QAbstractSocket::ConnectedState) return reply;
        // The server closed the kept-alive connection: once more on a new one.
        return once(method, path, body);
    }
    std::string userID;

private:
    Json once(const QByteArray& method, const QByteArray& path, const std::optional<Json>& body) {
        if (socket_.state() != QAbstractSocket::ConnectedState) {
            socket_.abort();
            socket_.connectToHost(QStringLiteral("127.0.0.1"), port_);
            if (!socket_.waitForConnected(10'000)) return nullptr;
        }
        const QByteArray text = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
        QByteArray req = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        if (!token_.isEmpty()) req += "Authorization: Bearer " + token_ + "\r\n";
        req += "Content-Length: " + QByteArray::number(text.size()) + "\r\n\r\n" + text;
        socket_.write(req);
        QByteArray in;
        while (true) {
            if (!socket_.waitForReadyRead(60'000)) {
                socket_.abort();
                return nullptr;
            }
            in += socket_.readAll();
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end < 0) continue;
            const qsizetype at = in.toLower().indexOf("content-length:");
            const qsizetype length = at < 0 ? 0 : in.mid(at + 15, in.indexOf("\r\n", at) - at - 15).trimmed().toInt();
            if (in.size() < end + 4 + length) continue;
            Json j = Json::parse(in.mid(end + 4, length).toStdString(), nullptr, false);
            if (j.is_discarded()) std::fprintf(stderr, "%s %s: %s\n", method.constData(), path.constData(), in.left(300).constData());
            if (j.is_object() && jsafe::member(j, "data").is_object()) return j["data"];
            return j.is_discarded() ? Json(nullptr) : j;
        }
    }

    quint16 port_;
    QTcpSocket socket_;
    QByteArray token_;
};

// A bare connection to the relay: sends a tone and a test picture when it
// publishes, receives whatever the relay offers it and notes when the last
// packet came (webrtcbin's decrypted RTP).
class BareConnection {
public:
    explicit BareConnection(bool publish) {
        backend::relay::ensureGstreamer();
        const char* sending =
            "webrtcbin name=w bundle-policy=max-bundle"
            " audiotestsrc is-live=true wave=sine freq=440 ! opusenc ! rtpopuspay pt=111"
            " ! application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000 ! w."
            " videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=180,framerate=15/1"
            " ! vp8enc deadline=1 cpu-used=8 keyframe-max-dist=30 ! rtpvp8pay pt=96"
            " ! application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000 ! w.";
        GError* error = nullptr;
        pipeline_ = publish ? gst_parse_launch(sending, &error) : gst_pipeline_new(nullptr);
        if (error) g_error_free(error);
        if (!pipeline_) return;
        webrtc_ = publish ? gst_bin_get_by_name(GST_BIN(pipeline_), "w") : gst_element_factory_make("webrtcbin", nullptr);
        if (!webrtc_) return;
        if (!publish) {
            gst_object_ref(webrtc_);
            gst_util_set_object_arg(G_OBJECT(webrtc_), "bundle-policy", "max-bundle");
            gst_bin_add(GST_BIN(pipeline_), webrtc_);
        }
        GObject* agent = nullptr;
        g_object_get(webrtc_, "ice-agent", &agent, nullptr);
        if (agent) {
            gboolean added = FALSE;
            g_signal_emit_by_name(agent, "add-local-ip-address", "127.0.0.1", &added);
            gst_object_unref(agent);
        }
        g_signal_connect(webrtc_, "pad-added", G_CALLBACK(&BareConnection::onPad), this);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~BareConnection() {
        if (webrtc_) {
            g_signal_handlers_disconnect_by_data(webrtc_, this);
            gst_object_unref(webrtc_);
        }
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
    }
    bool ok() const { return webrtc_ != nullptr; }

    // Publishes its tracks in the call: true once the relay's answer is set.
    bool publish(Client& c, const std::string& callID) {
        const auto offer = backend::relay::describeLocal(webrtc_, true, true);
        if (!offer) return false;
        const auto mids = backend::relay::midsOf(*offer);
        if (mids.size() < 2) return false;
        offer_ = *offer;
        const Json body = {{"sdp", *offer},
                           {"tracks", {{{"mid", mids[0]}, {"kind", "audio"}}, {{"mid", mids[1]}, {"kind", "video"}}}}};
        const Json answer = c.request("POST", "/biz/gcalls/" + QByteArray::fromStdString(callID) + "/push", body);
        const std::string sdp = jsafe::text(answer, "sdp");
        return !sdp.empty() && backend::relay::setDescription(webrtc_, false, GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    }
    // Takes the publisher's sound and picture: true once both are sent to it.
    bool take(Client& c, const std::string& callID, const std::string& from) {
        const QByteArray base = "/biz/gcalls/" + QByteArray::fromStdString(callID);
        for (int tries = 0; tries < 300; ++tries) {
            const Json reply = c.request("POST", base + "/pull",
                                         Json{{"tracks", {{{"uid", from}, {"kind", "audio"}}, {{"uid", from}, {"kind", "video"}}}}});
            if (!reply.is_object() || !jsafe::member(reply, "tracks").is_array()) {
                std::fprintf(stderr, "pull: %s\n", reply.dump().c_str());
                return false;
            }
            bool served = true;
            for (const Json& t : jsafe::list(reply, "tracks"))
                if (!jsafe::text(t, "error").empty()) served = false;
            if (const std::string offer = jsafe::text(reply, "sdp"); !offer.empty()) {
                if (!backend::relay::setDescription(webrtc_, false, GST_WEBRTC_SDP_TYPE_OFFER, offer)) return false;
                const auto answer = backend::relay::describeLocal(webrtc_, false, !described_);
                if (!answer) return false;
                described_ = true;
                if (!jsafe::flag(c.request("POST", base + "/renegotiate", Json{{"sdp", *answer}}), "ok")) return false;
            }
            if (served) return true;
            QThread::msleep(100);  // the publisher's tracks have not reached the relay yet
        }
        return false;
    }
    // The description of its last publish.
    const std::string& lastOffer() const { return offer_; }
    int packets() const { return packets_; }
    // g_get_monotonic_time() of the last packet received; 0 before the first.
    gint64 lastAt() const { return lastAt_; }

private:
    static void onPad(GstElement*, GstPad* pad, gpointer self) {
        auto* c = static_cast<BareConnection*>(self);
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer self) {
                auto* c = static_cast<BareConnection*>(self);
                c->lastAt_ = g_get_monotonic_time();
                ++c->packets_;
                return GST_PAD_PROBE_OK;
            },
            c, nullptr);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add(GST_BIN(c->pipeline_), sink);
        gst_element_sync_state_with_parent(sink);
        GstPad* in = gst_element_get_static_pad(sink, "sink");
        gst_pad_link(pad, in);
        gst_object_unref(in);
    }

    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;  // owned ref
    bool described_ = false;
    std::string offer_;
    std::atomic<int> packets_ = 0;
    std::atomic<gint64> lastAt_ = 0;
};

// Runs f on the main thread (the back end's) and waits for it.
template <class F>
void onBackend(F f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::BlockingQueuedConnection);
}

// Runs the back end's loop on this thread until the benchmark's own thread
// says it is done.
inline void runUntil(QCoreApplication& app, const std::atomic<bool>& done) {
    QTimer finish;
    QObject::connect(&finish, &QTimer::timeout, &app, [&] {
        if (done) app.quit();
    });
    finish.start(20);
    app.exec();
}

}  // namespace fenk::bench
