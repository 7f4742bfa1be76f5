#pragma once
// A connection handed to a raw route: the test writes whatever bytes it wants
// (streamed, ranged, stalled, malformed), now or later while the client waits.
#include "backend/route_table.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace fenk::backend {

class RawConnection : public QObject {
    Q_OBJECT
public:
    RawConnection(QTcpSocket* socket, HttpRequest request);

    const HttpRequest& request() const { return request_; }
    bool isOpen() const;

    // A status line and headers, nothing more (no Content-Length is added).
    void writeHead(int status, const HeaderList& headers = {});
    void write(const QByteArray& bytes);
    // One chunk of a "Transfer-Encoding: chunked" body; an empty one ends it.
    void writeChunk(const QByteArray& bytes);
    // Sends what is queued, then closes.
    void close();
    // Drops the connection at once, discarding what is unsent.
    void abort();

    // Answers with a complete reply and closes the connection.
    void reply(const HttpReply& reply);

signals:
    void disconnected();

private:
    QPointer<QTcpSocket> socket_;
    HttpRequest request_;
};

// Raw handlers for the common cases.
namespace raw {
// Never answers; the connection stays open until the client gives up.
RawHandler stall();
// Writes these bytes and closes.
RawHandler bytes(QByteArray data);
// Serves content with range support: 206 + Content-Range for "Range: bytes=a-b"
// (or "a-"), 416 when unsatisfiable, 200 with the whole content otherwise.
RawHandler ranged(QByteArray content, QByteArray contentType = "application/octet-stream");
// Sends the head and the first body bytes, then stops sending but keeps the
// connection open (a transfer that stalls half-way).
RawHandler stallAfter(int status, HeaderList headers, QByteArray firstBytes);
}  // namespace raw

}  // namespace fenk::backend
