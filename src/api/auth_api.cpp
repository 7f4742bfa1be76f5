/*
 * Signs users in, registers accounts, requests codes and resets passwords by posting JSON. The
 * public methods build a body and send it through _raw, which checks the envelope and turns a
 * failing errCode into an ApiException; _call also unwraps "data", and _result reads the tokens
 * from it. When a sign-in needs a second step, loginStepOf reads that exception, and its ticket
 * goes into another loginWith.
 */
#include "api/auth_api.h"

#include "api/origin.h"
#include "api/post_text.h"
#include "api/reply_reader.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace fenk::api {

QString md5Hex(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Code 20101 gives byCode true and 20102 false; for other codes the result is nullopt and the
// error stays an ordinary failure. A field that is not a string becomes empty text.
std::optional<LoginStep> loginStepOf(const ApiException& error) {
    if (error.code != 20101 && error.code != 20102) return std::nullopt;
    auto textOrEmpty = [&](const char* key) {
        const Json& v = member(error.data, key);
        return v.is_string() ? textOf(v) : QString();
    };
    return LoginStep{error.code == 20101, textOrEmpty("ticket"), textOrEmpty("sentTo"),
                     textOrEmpty("hint")};
}

// In the initialisers a bare name inside the parentheses means the parameter, not the member of
// the same name.
AuthApi::AuthApi(QString deviceID, QString baseUrl, Post post)
    : baseUrl(baseUrl.isEmpty() ? chatApiBase() : std::move(baseUrl)),
      deviceID(std::move(deviceID)),
      post(post ? std::move(post) : Post(postText)) {}

QString AuthApi::_opID() {
    static const char* hex = "0123456789abcdef";
    QString id;
    for (int i = 0; i < 16; ++i) id += QLatin1Char(hex[QRandomGenerator::system()->bounded(16)]);
    return id;
}

QCoro::Task<Json> AuthApi::_raw(QString path, Json body) {
    HeaderList headers = {{"Content-Type", "application/json"},
                          {"operationID", _opID().toLatin1()}};
    const QString text = co_await post(baseUrl + path, headers, qstr(body.dump()));
    const std::string utf8 = text.toStdString();
    // With exceptions off, malformed text yields a discarded value, which is no object and so ends
    // in BadReply too.
    Json envelope = Json::parse(utf8, nullptr, false);
    if (!envelope.is_object()) throw BadReply(QStringLiteral("the reply is not a JSON object"));
    const std::optional<qint64> code = asInteger(member(envelope, "errCode"));
    if (code == 0) co_return envelope;
    const Json& msg = member(envelope, "errMsg");
    if (!msg.is_null() && !msg.is_string())
        throw BadReply(QStringLiteral("\"errMsg\" is not a text"));
    // A reply without a readable errCode fails as -1 and is not taken for a success.
    throw ApiException(code.value_or(-1), textOf(msg), object(envelope, "data"));
}

QCoro::Task<Json> AuthApi::_call(QString path, Json body) {
    const Json envelope = co_await _raw(std::move(path), std::move(body));
    const Json& data = member(envelope, "data");
    // Null data becomes {}, so callers can count on an object.
    if (data.is_null()) co_return Json::object();
    if (!data.is_object()) throw BadReply(QStringLiteral("\"data\" is not an object"));
    co_return data;
}

AuthResult AuthApi::_result(const Json& data) {
    return {needStr(data, "userID"), needStr(data, "imToken"), needStr(data, "chatToken")};
}

QCoro::Task<AuthResult> AuthApi::loginWith(LoginArgs a) {
    Json body = Json::object();
    // The ticket takes the identifier's place: if both are given, the identifier is not sent.
    if (!a.ticket.isEmpty())
        body["ticket"] = sstr(a.ticket);
    else
        body["identifier"] = sstr(a.identifier.trimmed());
    // Hashed as typed, without trimming, so a space at the end counts. An empty password leaves
    // the key out.
    if (!a.password.isEmpty()) body["password"] = sstr(md5Hex(a.password));
    if (!a.verifyCode.trimmed().isEmpty()) body["verifyCode"] = sstr(a.verifyCode.trimmed());
    body["platform"] = platform;
    body["deviceID"] = sstr(deviceID);
    co_return _result(co_await _call(QStringLiteral("/account/login"), std::move(body)));
}

QCoro::Task<AuthResult> AuthApi::registerAccount(RegisterArgs a) {
    static const QRegularExpression spacesAndDashes(QStringLiteral("[\\s-]"));
    Json body = Json::object();
    body["method"] = sstr(a.method);
    if (a.method == QLatin1String("email")) body["email"] = sstr(a.email.trimmed().toLower());
    if (a.method == QLatin1String("phone")) {
        body["areaCode"] = sstr(a.areaCode);
        // "555-01 23" goes out as "5550123". The copy is needed because remove edits the string in
        // place.
        body["phoneNumber"] = sstr(QString(a.phoneNumber).remove(spacesAndDashes));
    }
    if (a.method == QLatin1String("username")) body["username"] = sstr(a.username.trimmed());
    body["verifyCode"] = sstr(a.verifyCode.trimmed());
    body["invitationCode"] = sstr(a.invitationCode.trimmed());
    body["platform"] = platform;
    body["deviceID"] = sstr(deviceID);
    body["autoLogin"] = true;
    // Inner pairs that each begin with a string make this a JSON object rather than an array.
    body["user"] = {{"nickname", sstr(a.nickname.trimmed())},
                    {"password", sstr(md5Hex(a.password))}};
    co_return _result(co_await _call(QStringLiteral("/account/register"), std::move(body)));
}

// Goes through _raw because "sentTo" stands beside "data" in the envelope, and _call would drop
// it.
QCoro::Task<QString> AuthApi::sendCode(Json body) {
    const Json envelope = co_await _raw(QStringLiteral("/account/code/send"), std::move(body));
    co_return str(envelope, "sentTo");
}

QCoro::Task<Json> AuthApi::resetPassword(QString identifier, QString password, QString verifyCode) {
    Json body = {{"identifier", sstr(identifier.trimmed())},
                 {"verifyCode", sstr(verifyCode.trimmed())},
                 {"password", sstr(md5Hex(password))}};
    co_return co_await _call(QStringLiteral("/account/password/reset"), std::move(body));
}

}  // namespace fenk::api
