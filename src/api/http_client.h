#pragma once
// The one HTTP client of the process (sharedClient): time-outs, interceptors,
// reply decoding, on one QNetworkAccessManager that lives as long as the
// process (a manager dying under an awaiting coroutine crashes QCoro).
// Every status is a reply; only transport failures throw (NetworkError).
// Nothing is retried, and no cookie is ever kept.
#include "api/errors.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fenk::api {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Case-insensitive header helpers; set replaces every header of that name.
QByteArray headerValue(const HeaderList& headers, const QByteArray& name);
void setHeader(HeaderList& headers, const QByteArray& name, const QByteArray& value);

enum class ResponseType { Json, Text, Bytes };

struct Request {
    QByteArray method = "GET";
    QUrl url;
    HeaderList headers;
    std::optional<QByteArray> body;  // nullopt: no body at all
    ResponseType responseType = ResponseType::Json;
    std::optional<qint64> receiveTimeoutMs;  // replaces the client's for this request
    std::optional<qint64> sendTimeoutMs;     // until on the wire; replaces the connect time-out
    std::optional<qint64> totalTimeoutMs;    // the whole request is abandoned after this
    bool followRedirects = true;

    // Builds the URL from already-encoded text (kept byte for byte).
    static QUrl urlOf(const QString& encoded);
    void setHeader(const QByteArray& name, const QByteArray& value) {
        api::setHeader(headers, name, value);
    }
};

struct Response {
    int status = 0;  // 0 when the reply carried none
    HeaderList headers;
    QByteArray bytes;  // the raw body
    // Decoded: JSON when labelled JSON (null for an empty body), else the text;
    // null for ResponseType::Bytes.
    Json data;
    QByteArray header(const QByteArray& name) const { return headerValue(headers, name); }
};

class HttpClient {
public:
    struct Options {
        qint64 connectTimeoutMs = 15'000;  // until the request is on the wire
        qint64 receiveTimeoutMs = 30'000;  // for the first reply bytes, then between reads
    };
    // May change the request before it is sent; runs in the order added.
    using Interceptor = std::function<QCoro::Task<void>(Request&)>;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    Options& options() { return options_; }
    void addInterceptor(Interceptor interceptor);

    // Sends and reads the whole reply.
    QCoro::Task<Response> send(Request request);
    // Sends and returns the reply as soon as it started, for streams and
    // downloads; the time-outs stay armed until it finishes. The caller owns
    // the reply (deleteLater it). Check failures with transportError().
    QCoro::Task<QNetworkReply*> open(Request request);

    // The transport failure of a finished reply, if any (HTTP statuses are not failures).
    static std::optional<NetworkError> transportError(QNetworkReply* reply);
    // Reads status, headers and decoded body of a finished reply.
    static Response responseOf(QNetworkReply* reply, ResponseType type);
    // JSON bodies from this size on are parsed on a worker by send().
    static constexpr qsizetype kParseOnWorkerBytes = 256 * 1024;

    QNetworkAccessManager& manager() { return *manager_; }

private:
    QNetworkReply* start(const Request& request);
    // Status, headers and the raw body of a finished reply.
    static Response rawResponseOf(QNetworkReply* reply);
    // Decodes r's body as type asks; parsed is its JSON when already parsed.
    static void decodeBody(Response& r, ResponseType type, std::optional<Json> parsed);

    Options options_;
    std::vector<Interceptor> interceptors_;
    QNetworkAccessManager* manager_;
};

// The process-wide client, created on first use with the ClientHeaders
// interceptor; never destroyed.
HttpClient& sharedClient();

}  // namespace fenk::api
