#pragma once
// The account interface of the local back end ("/chat-api/account/..."):
// registration, sign-in by password or code with the second step (code or
// two-step password), verification codes and password reset. In memory;
// codes go to a sink (the program prints them, tests read them).
#include "backend/device_sessions.h"
#include "backend/password_hash.h"
#include "backend/route_table.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace fenk::backend {

class AccountService {
public:
    // Error codes of the envelope.
    enum Code {
        kBadRequest = 10001,
        kWrongCredentials = 20002,
        kAccountExists = 20003,
        kWrongCode = 20004,
        kRegistrationClosed = 20005,
        kNeedCode = 20101,
        kNeedTwoStep = 20102,
    };

    struct Account {
        QString userID;
        QString email;  // lower case
        QString phone;  // area code + number, e.g. "+8613800138000"
        QString phoneArea;  // the area code part of phone, when known
        QString username;
        QString nickname;
        PasswordHash password;  // over the client's MD5 hex
        PasswordHash twoStep;   // unset: no second step
        QString twoStepHint;
        bool codeOnNewDevice = false;  // a device never seen asks for a code
        QSet<QString> knownDevices;
    };
    struct Tokens {
        QString userID, imToken, chatToken;
    };

    AccountService();

    // Adds the routes under "/chat-api/account/".
    void install(RouteTable& routes);

    // Seeds an account; password is the client-side MD5 hex.
    Account& addAccount(const QString& userID, const QString& identifier,
                        const QString& passwordMd5Hex);
    Account* find(const QString& identifier);
    Account* byUserID(const QString& userID);
    // Every account, in the order added (saving the program's state).
    const QList<Account>& accounts() const { return accounts_; }
    // The user a token belongs to; nullopt for unknown tokens.
    std::optional<QString> userOfImToken(const QString& token) const;
    std::optional<QString> userOfChatToken(const QString& token) const;
    // Fresh tokens for a known user signed in without a password (a confirmed
    // QR code) on deviceID; nullopt for an unknown user.
    std::optional<Tokens> issueTokens(const QString& userID, const QString& deviceID,
                                      int platformID = 0);

    // Signed-in devices. Signing out removes the entries' tokens at once and
    // tells onSignedOut which IM tokens stopped working.
    const DeviceSessions& sessions() const { return sessions_; }
    std::optional<DeviceSession> sessionOf(const QString& imToken) const {
        return sessions_.byImToken(imToken);
    }
    int signOutWhere(const std::function<bool(const DeviceSession&)>& match);
    std::function<void(const QStringList& imTokens)> onSignedOut;

    // Codes of the signed-in account's own requests (a new contact address).
    QString sendCodeFor(const QString& to, const QString& purpose) { return sendNewCode(to, purpose); }
    bool checkCode(const QString& to, const QString& purpose, const QString& code) {
        return takeCode(to, purpose, code);
    }

    bool registrationOpen = true;
    // Receives (destination, code) for every code sent.
    std::function<void(const QString& to, const QString& code)> codeSink;
    // The last code sent to a destination (tests).
    QString lastCodeFor(const QString& to) const { return codes_.value(to).code; }

private:
    // A code works once, for kCodeLifetimeMs, and dies after kCodeTries wrong tries.
    static constexpr qint64 kCodeLifetimeMs = 10 * 60 * 1000;
    static constexpr int kCodeTries = 5;
    struct SentCode {
        QString code, purpose;
        qint64 sentAt = 0;
        int wrong = 0;
    };
    struct Ticket {
        QString userID, deviceID;
        bool byCode = false;
        int platformID = 0;
    };

    HttpReply login(const HttpRequest& r);
    HttpReply registerAccount(const HttpRequest& r);
    HttpReply sendCode(const HttpRequest& r);
    HttpReply resetPassword(const HttpRequest& r);

    HttpReply signedIn(Account& account, const QString& deviceID, int platformID = 0);
    QString sendNewCode(const QString& to, const QString& purpose);
    bool takeCode(const QString& to, const QString& purpose, const QString& code);
    QString newUserID();

    QList<Account> accounts_;
    QHash<QString, SentCode> codes_;    // by destination
    QHash<QString, Ticket> tickets_;    // by ticket
    QHash<QString, QString> imTokens_;  // token -> user id
    QHash<QString, QString> chatTokens_;
    DeviceSessions sessions_;
};

}  // namespace fenk::backend
