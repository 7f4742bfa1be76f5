#pragma once
// The IM server's websocket ("/im-ws" on the program's own port): relays
// messages between signed-in users and keeps them in server order.
//
// Frames are JSON text. A request carries a number "id"; its answer is
//   {"type": "reply", "id", "errCode", "errMsg", "data"}   (errCode 0: done)
// A frame that cannot be read at all (not JSON, not an object, no "type",
// binary) gets {"type": "error", "errCode": 1001, "errMsg"}; the link stays up.
// Requests:
//   login  {"userID", "token"}  first, with the IM token from sign-in; the token
//          must be the user's (1501 missing/unknown token, 1502 another user's)
//   send   {"message"}  sendID must be the logged-in user (1502); recvID a known
//          user or groupID a group the sender is in (1503); answered with
//          {"seq", "serverMsgID", "sendTime"}. The same clientMsgID sent again
//          is answered from the stored message, never stored twice.
//   read   {"conversationID"}  marks all read; the others get a "read" push
//   revoke {"conversationID", "clientMsgID"}  only the sender's own message
//   pull   {"seqs": {conversationID: seq}}  -> {"messages", "more"}: messages of
//          the user's conversations after the given seqs (0 when absent), in order
//   friendRequest {"toUserID", "reqMsg"}
//   group  {"groupID", "add": [userID], "remove": [userID]}  the owner adds and
//          removes, a member may remove only themself
//   ping
// Pushes (no id): {"type": "msg", "message"}, {"type": "read", "conversationID",
// "userID", "msgIDList", "hasReadSeq", "readTime", "sessionType"},
// {"type": "revoke", "conversationID", "revoked"}, {"type": "friendRequest",
// "request"}, {"type": "group", "groupID", "memberIDs", "added", "removed"}.
#include "backend/account_service.h"
#include "backend/program/im_service.h"
#include "backend/program/relay_history.h"

#include <QObject>
#include <QWebSocketServer>

class QWebSocket;
class QTcpSocket;

namespace fenk::backend {

class HttpServer;

class Relay : public QObject {
public:
    enum Code { kMalformed = 1001, kNoToken = 1501, kWrongUser = 1502, kNotMember = 1503,
                kNotFound = 1504 };

    // Messages in one pull answer at most ("more" says there are others).
    static constexpr qsizetype kPullLimit = 1000;

    Relay(AccountService& accounts, ImService& im, QObject* parent = nullptr);
    ~Relay() override;

    // After im.load(data): binds the history to data and the conversations to it.
    void load(Json& data);
    // Serves "/im-ws" on the server's port.
    void install(HttpServer& http);

    // Drops every link at once (a network loss, for tests).
    void dropAll();
    // While true, new links are answered 503 (the server is away, for tests).
    void setRefusing(bool refusing) { refusing_ = refusing; }
    // Links that completed login.
    int loggedIn() const;
    // Ends at once the links logged in with these tokens (devices signed out).
    void dropTokens(const QStringList& imTokens);
    // Whether a link is logged in with this token now.
    bool linked(const QString& imToken) const { return tokens_.values().contains(imToken); }

private:
    void accept(QTcpSocket* socket);
    void adopt(QWebSocket* socket);
    void onText(QWebSocket* socket, const QString& text);
    Json handle(QWebSocket* socket, const std::string& type, const Json& frame);
    Json login(QWebSocket* socket, const Json& frame);
    Json send(const QString& me, const Json& frame);
    Json read(const QString& me, const Json& frame);
    Json revoke(const QString& me, const Json& frame);
    Json pull(const QString& me, const Json& frame);
    Json friendRequest(const QString& me, const Json& frame);
    Json group(const QString& me, const Json& frame);
    void pushTo(const QString& userID, const Json& frame);
    Json* groupRecord(const QString& groupID);

    AccountService& accounts_;
    ImService& im_;
    Json* data_ = nullptr;
    RelayHistory history_;
    QWebSocketServer server_;
    QHash<QWebSocket*, QString> users_;  // every open link; empty until login
    QHash<QWebSocket*, QString> tokens_;  // the token each link logged in with
    bool refusing_ = false;
};

}  // namespace fenk::backend
