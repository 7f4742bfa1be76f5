#include "backend/program/local_server.h"

#include "backend/program/chats_routes.h"
#include "backend/program/home_routes.h"

namespace fenk::backend {

namespace {

HttpReply refused(const char* why) {
    return HttpReply::json({{"error", why}}, 401).header("WWW-Authenticate", "Bearer");
}

std::string str(const QString& s) {
    return s.toStdString();
}

}  // namespace

LocalServer::LocalServer(QObject* parent) : QObject(parent) {
    // Unknown "/biz" paths first, so every route added later wins over it;
    // the token is checked before telling whether the operation exists.
    addAuthed("*", QStringLiteral("/biz/*"), [](const HttpRequest&, const QString&) {
        return HttpReply::json({{"error", "no such operation"}}, 404);
    });
    pub.install(http.routes());
    accounts.install(http.routes());
    im.install(http.routes());
    files.install(http.routes(), [this] { return http.origin().toString(); });
    relay.install(http);
    installBiz();
    installChatsRoutes(*this);
    installHomeRoutes(*this);
    qr.install(http.routes(), [this](const HttpRequest& r) { return userOf(r); });
}

std::variant<QString, HttpReply> LocalServer::userOf(const HttpRequest& request) const {
    const QByteArray header = request.header("Authorization").trimmed();
    // "Bearer" with nothing after it is what a signed-out client sends.
    if (header.isEmpty() || header.compare("Bearer", Qt::CaseInsensitive) == 0)
        return refused("missing bearer token");
    if (!header.left(7).toLower().startsWith("bearer "))
        return refused("the Authorization header is not a bearer token");
    const QString token = QString::fromLatin1(header.mid(7).trimmed());
    if (auto user = accounts.userOfImToken(token)) return *user;
    return refused("invalid or expired token");
}

void LocalServer::addAuthed(const QByteArray& method, const QString& pattern,
                            AuthedHandler handler) {
    http.routes().add(method, pattern, [this, handler](const HttpRequest& r) {
        auto who = userOf(r);
        if (auto* reply = std::get_if<HttpReply>(&who)) return *reply;
        return handler(r, std::get<QString>(who));
    });
}

void LocalServer::installBiz() {
    addAuthed("GET", QStringLiteral("/biz/me/identity"),
              [this](const HttpRequest&, const QString& me) {
                  const auto* a = accounts.byUserID(me);
                  if (!a) return HttpReply::json({{"error", "no such user"}}, 404);
                  QString area, number = a->phone;
                  return HttpReply::json({{"email", str(a->email)},
                                          {"areaCode", str(area)},
                                          {"phoneNumber", str(number)},
                                          {"username", str(a->username)}});
              });
    addAuthed("GET", QStringLiteral("/biz/me/session"), [](const HttpRequest&, const QString&) {
        return HttpReply::json({{"revoked", false}});
    });
    addAuthed("GET", QStringLiteral("/biz/me/username"),
              [this](const HttpRequest&, const QString& me) {
                  const auto* a = accounts.byUserID(me);
                  return HttpReply::json({{"username", a ? str(a->username) : std::string()}});
              });
    addAuthed("POST", QStringLiteral("/biz/presence/active"),
              [](const HttpRequest&, const QString&) { return HttpReply::json(Json::object()); });
}

}  // namespace fenk::backend
