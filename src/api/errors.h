#pragma once
// Failures of the back-end client. Every one has a display text; callers catch
// them at the user action that started the request.
#include "util/json.h"

#include <QNetworkReply>
#include <QString>
#include <exception>
#include <optional>

namespace fenk::api {

class Error : public std::exception {
public:
    explicit Error(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
    // The text form shown to the user.
    const QString& text() const { return text_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString text_;
    QByteArray utf8_;
};

// The request never got a complete reply: no connection, a time-out, a broken
// or cut-off reply. Shown as a network error.
class NetworkError : public Error {
public:
    enum class Kind { ConnectTimeout, ReceiveTimeout, Connection, Cancelled, Protocol };
    NetworkError(Kind kind, QNetworkReply::NetworkError qtError, QString detail);
    Kind kind() const { return kind_; }
    bool isTimeout() const {
        return kind_ == Kind::ConnectTimeout || kind_ == Kind::ReceiveTimeout;
    }
    QNetworkReply::NetworkError qtError() const { return qtError_; }

private:
    Kind kind_;
    QNetworkReply::NetworkError qtError_;
};

// A reply of the wrong shape: a member a record needs is missing or of another
// kind, or a body labelled JSON does not parse.
class BadReply : public Error {
public:
    using Error::Error;
};

// A REST reply outside 200..299.
class BizException : public Error {
public:
    BizException(int status, QString message, std::optional<Json> data = std::nullopt)
        : Error(message), status(status), message(std::move(message)), data(std::move(data)) {}
    int status;                // 0 when the reply had none
    QString message;           // the back end's "error" text or the fallback
    std::optional<Json> data;  // the body when it was a JSON object
};

// Pinning refused because the chat already holds the most pins allowed.
class PinLimitException : public Error {
public:
    explicit PinLimitException(qint64 max);
    qint64 max;
};

// A failure of the account interface (or of postText).
class ApiException : public Error {
public:
    ApiException(qint64 code, QString errMsg, Json data = Json::object());
    qint64 code;     // the envelope's "errCode", or the HTTP status (-1 without one)
    QString errMsg;  // "" when the back end gave none
    Json data;       // always an object
};

}  // namespace fenk::api
