/*
 * Lets a raw route write bytes of its choice to a client socket, and offers ready handlers for
 * common cases. All output passes through write(), which drops it once the socket is no longer
 * connected, so a handler may go on after the client has left. The object is a child of its socket
 * and is deleted with it.
 */
#include "backend/raw_connection.h"

#include "backend/route_table.h"

#include <QRegularExpression>

namespace fenk::backend {

RawConnection::RawConnection(QTcpSocket* socket, HttpRequest request)
    : QObject(socket), socket_(socket), request_(std::move(request)) {
    connect(socket, &QTcpSocket::disconnected, this, &RawConnection::disconnected);
}

bool RawConnection::isOpen() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void RawConnection::writeHead(int status, const HeaderList& headers) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [k, v] : headers) head += k + ": " + v + "\r\n";
    write(head + "\r\n");
}

void RawConnection::write(const QByteArray& bytes) {
    if (isOpen()) socket_->write(bytes);
}

void RawConnection::writeChunk(const QByteArray& bytes) {
    // The size goes out in hex: 26 bytes are announced as "1a". An empty array gives "0" and two
    // line ends, which finishes the body.
    write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
}

void RawConnection::close() {
    // Qt sends pending bytes before it disconnects, so reply() can close right after writing.
    if (socket_) socket_->disconnectFromHost();
}

void RawConnection::abort() {
    if (!socket_) return;
    socket_->abort();
}

void RawConnection::reply(const HttpReply& r) {
    HeaderList headers = r.headers;
    headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(r.body.size())));
    headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    writeHead(r.status, headers);
    write(r.body);
    close();
}

namespace raw {

RawHandler stall() {
    return [](RawConnection&) {};
}

RawHandler bytes(QByteArray data) {
    return [data](RawConnection& c) {
        c.write(data);
        c.close();
    };
}

RawHandler ranged(QByteArray content, QByteArray contentType) {
    return [content, contentType](RawConnection& c) {
        const qint64 total = content.size();
        const QByteArray range = c.request().header("Range").trimmed();
        static const QRegularExpression re("^bytes=(\\d+)-(\\d*)$");
        const auto m = re.match(QString::fromLatin1(range));
        // Other forms, such as "bytes=-5" or several ranges, do not match and get the whole
        // content.
        if (range.isEmpty() || !m.hasMatch()) {
            c.reply(HttpReply::text(content, 200, contentType).header("Accept-Ranges", "bytes"));
            return;
        }
        const qint64 from = m.captured(1).toLongLong();
        qint64 to = m.captured(2).isEmpty() ? total - 1 : m.captured(2).toLongLong();
        if (from >= total || to < from) {
            c.reply(HttpReply::empty(416).header("Content-Range",
                                                 "bytes */" + QByteArray::number(total)));
            return;
        }
        // An end past the content is cut back: with 10 bytes, "bytes=8-20" becomes 8-9 and sends 2
        // bytes, while "bytes=10-" has already been refused with 416.
        to = std::min(to, total - 1);
        HttpReply r = HttpReply::text(content.mid(from, to - from + 1), 206, contentType);
        r.header("Accept-Ranges", "bytes");
        r.header("Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                      QByteArray::number(to) + '/' + QByteArray::number(total));
        c.reply(r);
    };
}

RawHandler stallAfter(int status, HeaderList headers, QByteArray firstBytes) {
    return [status, headers, firstBytes](RawConnection& c) {
        c.writeHead(status, headers);
        c.write(firstBytes);
    };
}

}  // namespace raw

}  // namespace fenk::backend
