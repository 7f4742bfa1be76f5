#pragma once
// The account interface of the local back end ("/chat-api/account/..."):
// registration, sign-in by password or code with the second step (code or
// two-step password), verification codes and password reset. Accounts are
// rows of an AccountTable, read when a request needs one; codes, tickets and
// tokens are in memory; codes go to a sink (the program prints them, tests
// read them).
#include "backend/accounts/account_table.h"
#include "backend/accounts/device_sessions.h"
#include "backend/accounts/guess_limiter.h"
#include "backend/accounts/password_hash.h"
#include "backend/route_table.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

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
        kCodeExpired = 20006,   // the code's life ended; ask for a new one
        kCodeVoid = 20007,      // too many wrong tries; ask for a new one
        kNeedCode = 20101,
        kNeedTwoStep = 20102,
        kTicketGone = 20103,    // the second step ended (life or tries): sign in again
        kTooManyTries = 20008,  // too many wrong passwords: data {"wait": seconds}
    };
    // A code or a second-step ticket lives 10 minutes, is used once and is
    // void after 5 wrong tries.
    static constexpr qint64 kCodeLifeMs = 600'000;
    static constexpr qint64 kTicketLifeMs = 600'000;
    static constexpr int kMaxWrongTries = 5;
    // Wrong sign-in passwords from one client address, over all accounts,
    // before its own wait starts (an account allows GuessLimiter::kTries).
    static constexpr int kClientGuesses = 20;

    using Account = backend::Account;
    struct Tokens {
        QString userID, imToken, chatToken;
    };

    AccountService();

    // Adds the routes under "/chat-api/account/".
    void install(RouteTable& routes);

    // Keeps the accounts in db (the store's) from now on; begin opens the
    // transaction a write goes into. Accounts held before are dropped.
    void keepIn(sql::Db& db, std::function<void()> begin);

    // Seeds an account; password is the client-side MD5 hex.
    Account& addAccount(const QString& userID, const QString& identifier,
                        const QString& passwordMd5Hex);
    // Writes a stored account (moved from elsewhere) as it is, in the next place.
    void addStored(const Account& account);
    // By e-mail, phone or user name (user names in any letter case).
    Account* find(const QString& identifier);
    // Removes an account (it keeps its place, found by no look-up) and signs
    // its devices out; false when unknown.
    bool removeAccount(const QString& userID);
    Account* byUserID(const QString& userID);
    // The account with this user name (any letter case); null when none.
    Account* byUsername(const QString& username);
    // Whether another account than exceptUserID has this user name.
    bool usernameTaken(const QString& username, const QString& exceptUserID);
    // Accounts whose e-mail is email, or whose phone is digits with or
    // without its area code, in the order added: the candidates of a
    // contact look-up, which applies its own rule to them.
    QList<Account*> byContact(const QString& email, const QString& digits);
    // Accounts not retired whose id is query or whose nickname holds it (any
    // letter case), in the order added.
    QStringList userIDsByNickname(const QString& query);
    // The place an account was added at (retired ones keep theirs); -1 when unknown.
    qsizetype placeOf(const QString& userID);
    // Accounts ever added, retired ones too.
    qsizetype count() const { return count_; }
    // Every account in the order added, one at a time (saving, seeding);
    // visit must not use this service.
    void eachAccount(const std::function<void(const Account&)>& visit);
    // Writes the accounts handed out (added, or found through a look-up)
    // that changed, and lets go of them all: pointers handed out end here.
    // Called at each commit, so the accounts at rest are on disk only.
    void release();
    // Accounts read and held now (tests).
    std::size_t held() const { return held_.size(); }
    // What is kept of a token: its SHA-256 in hex. Tokens themselves are
    // handed out once and never stored, so the store holds no usable secret.
    static QString tokenDigest(const QString& token);
    // The user a token belongs to; nullopt for unknown tokens.
    std::optional<QString> userOfImToken(const QString& token) const;
    std::optional<QString> userOfChatToken(const QString& token) const;
    // Fresh tokens for a known user signed in without a password (a confirmed
    // QR code) on deviceID; nullopt for an unknown user.
    std::optional<Tokens> issueTokens(const QString& userID, const QString& deviceID,
                                      int platformID = 0);

    // Signed-in devices (their entries hold token digests). Signing out
    // removes the entries' tokens at once and tells onSignedOut the digests of
    // the IM tokens that stopped working.
    const DeviceSessions& sessions() const { return sessions_; }
    std::optional<DeviceSession> sessionOf(const QString& imToken) const {
        return sessions_.byImToken(tokenDigest(imToken));
    }
    // A stored sign-in back after a restart (its tokens work again).
    void restoreSession(const DeviceSession& session);
    int signOutWhere(const std::function<bool(const DeviceSession&)>& match);
    std::function<void(const QStringList& imTokens)> onSignedOut;
    // Told when a device signs in or out (whatever the request's method: a
    // QR code's poll signs in too), so the sessions are stored at once.
    std::function<void()> onSessionsChanged;

    // Codes of the signed-in account's own requests (a new contact address).
    QString sendCodeFor(const QString& to, const QString& purpose) { return sendNewCode(to, purpose); }
    bool checkCode(const QString& to, const QString& purpose, const QString& code) {
        return takeCode(to, purpose, code) == CodeCheck::Ok;
    }

    bool registrationOpen = true;
    // Counts wrong sign-in passwords per account (none: no limit).
    GuessLimiter* guesses = nullptr;
    // Milliseconds since the epoch (tests may hand in their clock).
    std::function<qint64()> now;
    // Codes and tickets still pending (expired ones are dropped on every request).
    qsizetype pendingCodes() const { return codes_.size(); }
    qsizetype pendingTickets() const { return tickets_.size(); }
    // Receives (destination, code) for every code sent.
    std::function<void(const QString& to, const QString& code)> codeSink;
    // The last code sent to a destination (tests).
    QString lastCodeFor(const QString& to) const { return codes_.value(to).code; }

private:
    struct SentCode {
        QString code, purpose;
        qint64 expiresAt = 0;
        int wrongTries = 0;
    };
    struct Ticket {
        QString userID, deviceID;
        bool byCode = false;
        qint64 expiresAt = 0;
        int wrongTries = 0;
        int platformID = 0;
    };
    enum class CodeCheck { Ok, Wrong, Missing, Expired, Void };

    HttpReply login(const HttpRequest& r);
    HttpReply registerAccount(const HttpRequest& r);
    HttpReply sendCode(const HttpRequest& r);
    HttpReply resetPassword(const HttpRequest& r);

    HttpReply signedIn(Account& account, const QString& deviceID, int platformID = 0);
    QString sendNewCode(const QString& to, const QString& purpose);
    // Checks a code; a right one is used up, a wrong one counts a try.
    CodeCheck takeCode(const QString& to, const QString& purpose, const QString& code);
    static HttpReply codeRefused(CodeCheck check);
    static HttpReply tooManyTries(qint64 waitSeconds);
    HttpReply secondStep(const Json& body, const QString& ticketId);
    void dropExpired();
    qint64 nowMs() const;
    QString newUserID();

    struct Held {
        Account account;
        qsizetype place = 0;
        std::size_t written = 0;  // hash of the record as last read or written (0: never written)
    };
    Held* hold(const QString& userID);
    Account& adopt(Account account);
    // Writes the held accounts that changed, so the table's look-ups see them.
    void settle();

    AccountTable table_;
    // The accounts handed out since the last release, by user id.
    std::unordered_map<QString, std::unique_ptr<Held>> held_;
    qsizetype count_ = 0;
    QHash<QString, SentCode> codes_;    // by destination
    QHash<QString, Ticket> tickets_;    // by ticket
    QHash<QString, QString> imTokens_;  // token digest -> user id
    QHash<QString, QString> chatTokens_;
    DeviceSessions sessions_;
};

}  // namespace fenk::backend
