#pragma once
// The back end's account interface under "/chat-api": sign-in, registration,
// verification codes, password reset. Every request is a JSON POST with a
// fresh "operationID" and no token; every reply is an envelope
// {errCode, errMsg, data}. Passwords leave the device only as md5Hex.
#include "api/errors.h"
#include "api/http_client.h"

#include <QString>
#include <functional>
#include <optional>

namespace fenk::api {

struct AuthResult {
    QString userID{};
    QString imToken{};
    QString chatToken{};
};

// The back end asks for a second sign-in step (codes 20101 and 20102).
struct LoginStep {
    bool byCode = false;  // true: a code went to sentTo; false: the two-step password
    QString ticket;
    QString sentTo;
    QString hint;
};

// Lower-case hex MD5 of the text's UTF-8 bytes.
QString md5Hex(const QString& text);
std::optional<LoginStep> loginStepOf(const ApiException& error);

// Empty braces on every member: callers name only the fields they use in a
// designated initializer, without a missing-initializer warning.
struct LoginArgs {
    QString identifier{}, password{}, ticket{}, verifyCode{};
};

struct RegisterArgs {
    QString method{};  // "email", "phone" or "username"
    QString email{}, areaCode{}, phoneNumber{}, username{}, verifyCode{}, invitationCode{},
        nickname{}, password{};
};

class AuthApi {
public:
    using Post = std::function<QCoro::Task<QString>(QString url, HeaderList headers, QString body)>;

    // baseUrl defaults to the back-end origin + "/chat-api"; post to postText.
    explicit AuthApi(QString deviceID, QString baseUrl = {}, Post post = {});

    QString baseUrl;
    QString deviceID;
    Post post;
    int platform = 3;

    QCoro::Task<AuthResult> loginWith(LoginArgs args);
    QCoro::Task<AuthResult> registerAccount(RegisterArgs args);  // `register` is a C++ keyword
    // Returns the envelope's own "sentTo" text.
    QCoro::Task<QString> sendCode(Json body);
    QCoro::Task<Json> resetPassword(QString identifier, QString password, QString verifyCode);

    // 16 random lower-case hex digits from the system's secure source.
    static QString _opID();

private:
    QCoro::Task<Json> _raw(QString path, Json body);
    QCoro::Task<Json> _call(QString path, Json body);
    static AuthResult _result(const Json& data);
};

}  // namespace fenk::api
