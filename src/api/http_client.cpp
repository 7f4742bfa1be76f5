#include "api/http_client.h"

#include <QCoreApplication>

#include "api/client_headers.h"
#include "api/reply_timeouts.h"

#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

namespace fenk::api {
namespace {

// Null when the body is not JSON (discarded), never throwing.
Json parseJsonBody(const QByteArray& bytes) {
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
}

}  // namespace

QByteArray headerValue(const HeaderList& headers, const QByteArray& name) {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

void setHeader(HeaderList& headers, const QByteArray& name, const QByteArray& value) {
    headers.removeIf(
        [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

QUrl Request::urlOf(const QString& encoded) {
    return QUrl::fromEncoded(encoded.toUtf8());
}

HttpClient::HttpClient() : manager_(new QNetworkAccessManager) {
    // The manager's network thread must end while the application object
    // still exists: a keep-alive timer firing in it afterwards crashes the
    // process on its way out. Clearing the connection cache stops that thread.
    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, manager_,
                         [m = manager_] { m->clearConnectionCache(); });
    }
}

// The manager is left alive on purpose: replies still awaited elsewhere must
// never see it die (see the header).
HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(Interceptor interceptor) {
    interceptors_.push_back(std::move(interceptor));
}

QNetworkReply* HttpClient::start(const Request& request) {
    QNetworkRequest req(request.url);
    for (const auto& [k, v] : request.headers) req.setRawHeader(k, v);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A bearer token must never follow a redirect to another origin.
    const bool carriesSecret = !headerValue(request.headers, "Authorization").isEmpty();
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     !request.followRedirects ? QNetworkRequest::ManualRedirectPolicy
                     : carriesSecret          ? QNetworkRequest::SameOriginRedirectPolicy
                                              : QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = nullptr;
    if (request.body)
        reply = manager_->sendCustomRequest(req, request.method, *request.body);
    else if (request.method == "GET")
        reply = manager_->get(req);
    else if (request.method == "HEAD")
        reply = manager_->head(req);
    else
        reply = manager_->sendCustomRequest(req, request.method);
    ReplyTimeouts::arm(reply, request.sendTimeoutMs.value_or(options_.connectTimeoutMs),
                       request.receiveTimeoutMs.value_or(options_.receiveTimeoutMs),
                       request.totalTimeoutMs.value_or(0));
    return reply;
}

QCoro::Task<QNetworkReply*> HttpClient::open(Request request) {
    for (const Interceptor& intercept : interceptors_) co_await intercept(request);
    co_return start(request);
}

QCoro::Task<Response> HttpClient::send(Request request) {
    const ResponseType type = request.responseType;
    QNetworkReply* reply = co_await open(std::move(request));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    if (!reply->isFinished()) co_await reply;
    if (auto failure = transportError(reply)) throw *failure;
    Response r = rawResponseOf(reply);
    std::optional<Json> parsed;
    // A list of thousands of records takes the UI thread tens of milliseconds
    // to parse: that is done on a worker.
    if (type == ResponseType::Json && r.bytes.size() >= kParseOnWorkerBytes &&
        r.header("Content-Type").toLower().contains("json")) {
        QFuture<Json> parsing = QtConcurrent::run([bytes = r.bytes] { return parseJsonBody(bytes); });
        parsed = co_await parsing;
    }
    decodeBody(r, type, std::move(parsed));
    co_return r;
}

std::optional<NetworkError> HttpClient::transportError(QNetworkReply* reply) {
    const auto err = reply->error();
    if (auto timeout = ReplyTimeouts::firedOn(reply))
        return NetworkError(*timeout, QNetworkReply::TimeoutError,
                            QStringLiteral("the back end did not answer in time"));
    if (err == QNetworkReply::NoError) return std::nullopt;
    const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // These errors only restate the HTTP status; the reply itself is complete.
    const bool statusOnly =
        (err >= QNetworkReply::ContentAccessDenied && err <= QNetworkReply::UnknownContentError &&
         err != QNetworkReply::ContentReSendError) ||
        err == QNetworkReply::ProtocolInvalidOperationError ||
        (err >= QNetworkReply::InternalServerError && err <= QNetworkReply::UnknownServerError);
    if (hasStatus && statusOnly) return std::nullopt;
    NetworkError::Kind kind = NetworkError::Kind::Connection;
    if (err == QNetworkReply::OperationCanceledError) kind = NetworkError::Kind::Cancelled;
    if (err == QNetworkReply::ProtocolFailure || err == QNetworkReply::ProtocolUnknownError)
        kind = NetworkError::Kind::Protocol;
    return NetworkError(kind, err, reply->errorString());
}

Response HttpClient::responseOf(QNetworkReply* reply, ResponseType type) {
    Response r = rawResponseOf(reply);
    decodeBody(r, type, std::nullopt);
    return r;
}

Response HttpClient::rawResponseOf(QNetworkReply* reply) {
    Response r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [k, v] : reply->rawHeaderPairs()) r.headers.append({k, v});
    r.bytes = reply->readAll();
    return r;
}

void HttpClient::decodeBody(Response& r, ResponseType type, std::optional<Json> parsed) {
    if (type == ResponseType::Bytes) return;
    const QByteArray contentType = r.header("Content-Type").toLower();
    if (type == ResponseType::Json && contentType.contains("json")) {
        if (r.bytes.trimmed().isEmpty()) return;
        r.data = parsed ? std::move(*parsed) : parseJsonBody(r.bytes);
        if (!r.data.is_discarded()) return;
        // A refusal keeps its status for the caller even when its body is broken.
        if (r.status < 200 || r.status > 299) {
            r.data = QString::fromUtf8(r.bytes).toStdString();
            return;
        }
        throw BadReply(QStringLiteral("the reply is labelled JSON but does not parse"));
    }
    if (type == ResponseType::Json && r.bytes.isEmpty()) return;
    r.data = QString::fromUtf8(r.bytes).toStdString();  // malformed UTF-8 becomes U+FFFD
}

HttpClient& sharedClient() {
    static HttpClient* client = [] {
        auto* c = new HttpClient;  // kept for the whole process on purpose
        c->addInterceptor([](Request& r) { return clientHeaders().apply(r); });
        return c;
    }();
    return *client;
}

}  // namespace fenk::api
