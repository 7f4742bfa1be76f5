#pragma once
// The fenk-backend program's server: the account interface, the public
// configuration and language packs, the "/biz" operations it knows, the IM
// server's direct "/im-api/msg/" calls and file upload, and its websocket
// "/im-ws" (see relay.h), all on one port of 127.0.0.1. Every "/biz" path other than the public configuration needs a
// valid "Authorization: Bearer <imToken>"; a missing or unknown token is a 401
// with a JSON {"error"} that says which.
#include "backend/accounts/account_service.h"
#include "backend/http_server.h"
#include "backend/media/file_store.h"
#include "backend/messaging/im_service.h"
#include "backend/accounts/program_guess_store.h"
#include "backend/accounts/qr_login_service.h"
#include "backend/messaging/relay.h"
#include "backend/accounts/security_service.h"
#include "backend/public_service.h"
#include "backend/store/store.h"

#include <functional>
#include <variant>

namespace fenk::backend {

class LocalServer : public QObject {
    Q_OBJECT
public:
    explicit LocalServer(QObject* parent = nullptr);

    // Port 0 picks a free one; false when it cannot listen.
    bool listen(quint16 port = 0) { return http.listen(QHostAddress::LocalHost, port); }

    // The signed-in user a request's bearer token belongs to, or the 401 reply.
    std::variant<QString, HttpReply> userOf(const HttpRequest& request) const;

    using AuthedHandler = std::function<HttpReply(const HttpRequest&, const QString& userID)>;
    // Adds a "/biz" route that runs only for a valid token.
    void addAuthed(const QByteArray& method, const QString& pattern, AuthedHandler handler);

    HttpServer http;
    // Everything kept: in memory until main opens a folder (backend/store/store.h).
    Store store;
    AccountService accounts;
    PublicService pub;
    ImService im{accounts};
    Relay relay{accounts, im, store};
    FileStore files{accounts, store};
    QrLoginService qr{accounts};
    SecurityService security{*this};
    // The route documents (friends, groups, prefs, ...), cached by the store;
    // a change is committed before the reply (see Store::touch / Store::edit).
    Json& data = store.data();
    // Wrong tries of passwords per account and route (sign-in, security, Us PIN reset).
    GuessLimiter guesses;
    // The update manifest file served to the updater (empty: none published).
    QString updateManifest;

    // Accounts live in the store's database (the table AccountTable keeps);
    // called again once the store opened its folder.
    void keepAccountsInStore();

    // Builds the IM server's conversations from data; call once data is in.
    // On the store's first start, data's "history" (an old state file's) or
    // else its seeded conversations become stored messages, and all is committed.
    void loadData();

private:
    void installBiz();

    QHash<QString, qint64> lastActive_;  // user id -> last presence ping (ms)
};

}  // namespace fenk::backend
