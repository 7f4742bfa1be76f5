#pragma once
// What the players on a GStreamer playbin of their own share: the hand-over of
// bus messages from the streaming threads to the main thread (taken by one
// queued call at a time; only the main thread acts), their source's address
// and their error text.
#include <gst/gst.h>

#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <utility>

namespace fenk::mediakit {

// Owner is a QObject whose takeInbox() starts with take().
template <class Owner>
struct GstInbox {
    Owner* owner = nullptr;
    // Bus messages of these kinds are kept; the rest are dropped at once.
    GstMessageType kinds = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_ASYNC_DONE);
    std::atomic<bool> woken{false};
    QMutex lock;
    QList<GstMessage*> messages;

    // One queued call at a time takes everything handed over so far.
    void wake() {
        if (woken.exchange(true)) return;
        Owner* player = owner;
        QMetaObject::invokeMethod(player, [player] { player->takeInbox(); }, Qt::QueuedConnection);
    }

    // The bus's sync handler, on the streaming threads; data is the inbox.
    static GstBusSyncReply onMessage(GstBus*, GstMessage* message, void* data) {
        auto* inbox = static_cast<GstInbox*>(data);
        if (GST_MESSAGE_TYPE(message) & inbox->kinds) {
            {
                QMutexLocker hold(&inbox->lock);
                inbox->messages.append(message);  // the main thread drops it
            }
            inbox->wake();
        } else {
            gst_message_unref(message);
        }
        return GST_BUS_DROP;
    }

    void watch(GstElement* pipeline) {
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(bus, &GstInbox::onMessage, this, nullptr);
        gst_object_unref(bus);
    }
    static void unwatch(GstElement* pipeline) {
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
    }

    // Main thread: what was handed over since the last call (the caller unrefs).
    QList<GstMessage*> take() {
        woken = false;
        QMutexLocker hold(&lock);
        return std::exchange(messages, {});
    }

    // Stopping joins the streaming threads, so nothing is handed over after
    // it; what was handed over and not taken is dropped.
    void release(GstElement*& pipeline) {
        if (!pipeline) return;
        unwatch(pipeline);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
        QMutexLocker hold(&lock);
        for (GstMessage* m : std::as_const(messages)) gst_message_unref(m);
        messages.clear();
    }
};

// A web address as it is, anything else as a local file.
inline QByteArray playbinUri(const QString& source) {
    const bool web = source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
    return web ? source.toUtf8() : QUrl::fromLocalFile(source).toEncoded();
}

inline QString gstErrorText(GstMessage* error) {
    GError* err = nullptr;
    gst_message_parse_error(error, &err, nullptr);
    QString text = err && err->message ? QString::fromUtf8(err->message) : QStringLiteral("error");
    if (err) g_error_free(err);
    return text;
}

}  // namespace fenk::mediakit
