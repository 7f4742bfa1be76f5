/*
 * Lets a signed-in user change the password, the e-mail or phone, the two-step setting and the
 * list of signed-in devices. The handlers get the caller's id from the authenticated route and
 * work on the account and session records of the server. Calls that change the password, contact
 * or two-step setting first pass a guarded password check, which shares the server's guess
 * limiter. A contact change takes two calls, contactCode and then changeContact; the second
 * repeats the checks of the first, since nothing is kept between them but the code itself.
 */
#include "backend/accounts/security_service.h"

#include "backend/program/local_server.h"
#include "backend/accounts/password_guard.h"
#include "backend/program/route_reply.h"

#include <QRegularExpression>

namespace fenk::backend {

namespace {

HttpReply refuse(int status, const char* why) { return HttpReply::json({{"error", why}}, status); }

// Upper-case hex digits do not match, so a client has to send the digest in lower case.
bool secIsMd5Hex(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}$"));
    return re.match(s).hasMatch();
}

QString secBearer(const HttpRequest& r) {
    // Cuts off the scheme word and its space, seven characters: "Bearer abc" gives "abc". A
    // shorter header gives an empty token.
    return QString::fromLatin1(r.header("Authorization").mid(7).trimmed());
}

// A missing key or a value that is not a boolean reads as false, which for the contact calls means
// that no code is asked for.
bool secConfigFlag(const Json& config, const char* key) {
    auto it = config.find(key);
    return it != config.end() && it->is_boolean() && it->get<bool>();
}

// The phone is stored with its area code in front, so "+49" and "+49123456" give "+49" and
// "123456". When the phone does not start with the stored area, the area is returned empty and the
// number whole. Either way the two parts joined give the stored phone.
Json identityOf(const AccountService::Account& a) {
    QString area = a.phoneArea, number = a.phone;
    if (!area.isEmpty() && number.startsWith(area)) number = number.mid(area.size());
    else area.clear();
    return {{"email", a.email.toStdString()},
            {"areaCode", area.toStdString()},
            {"phoneNumber", number.toStdString()},
            {"username", a.username.toStdString()}};
}

// The new address of a contact request: e-mail, or area code and number.
struct NewContact {
    bool isEmail = false;
    QString email, area, number;
    // Area and number are joined in the same form that changeContact stores, so the in-use lookup,
    // the code and the saved phone all refer to one string.
    QString destination() const { return isEmail ? email : area + number; }
};

// The mere presence of "email" selects the e-mail branch; a bad address there is refused and does
// not fall back to the phone fields.
std::optional<NewContact> newContactOf(const Json& body) {
    NewContact c;
    if (body.contains("email")) {
        static const QRegularExpression mail(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
        c.isEmail = true;
        c.email = bodyText(body, "email").trimmed().toLower();
        if (c.email.size() > 254 || !mail.match(c.email).hasMatch()) return std::nullopt;
        return c;
    }
    // The area needs its plus sign and one to four digits. Unlike the e-mail, neither phone field
    // is trimmed, so spaces inside or in front of them are refused.
    static const QRegularExpression area(QStringLiteral("^\\+[0-9]{1,4}$"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{4,15}$"));
    c.area = bodyText(body, "areaCode");
    c.number = bodyText(body, "phoneNumber");
    if (!area.match(c.area).hasMatch() || !digits.match(c.number).hasMatch()) return std::nullopt;
    return c;
}

}  // namespace

void SecurityService::install() {
    using Self = SecurityService;
    // Wraps a member function as a route handler. The handlers keep this, so the service must live
    // as long as the server can call them. Handlers that do not take both the request and the user
    // id are registered by hand below.
    const auto on = [this](const char* method, const char* path,
                           HttpReply (Self::*fn)(const HttpRequest&, const QString&)) {
        server_.addAuthed(method, QString::fromLatin1(path),
                          [this, fn](const HttpRequest& r, const QString& me) {
                              return (this->*fn)(r, me);
                          });
    };
    on("PUT", "/biz/me/password", &Self::changePassword);
    on("POST", "/biz/me/contact/code", &Self::contactCode);
    on("PUT", "/biz/me/contact", &Self::changeContact);
    server_.addAuthed("GET", QStringLiteral("/biz/me/twostep"),
                      [this](const HttpRequest&, const QString& me) { return twoStep(me); });
    on("PUT", "/biz/me/twostep", &Self::putTwoStep);
    on("GET", "/biz/me/devices", &Self::devices);
    on("POST", "/biz/me/devices/logout", &Self::logoutDevice);
    on("POST", "/biz/me/devices/logout-others", &Self::logoutOthers);
    // Identity reads the area code apart from the number.
    server_.addAuthed("GET", QStringLiteral("/biz/me/identity"),
                      [this](const HttpRequest&, const QString& me) {
                          const auto* a = server_.accounts.byUserID(me);
                          if (!a) return refuse(404, "no such user");
                          return HttpReply::json(identityOf(*a));
                      });
}

HttpReply SecurityService::changePassword(const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    auto* a = server_.accounts.byUserID(me);
    if (!a) return refuse(404, "no such user");
    if (!body.is_object()) return refuse(400, "bad request");
    const QString old = bodyText(body, "password"), next = bodyText(body, "newPassword");
    // The format is tested before the guarded check, so malformed input does not reach the guess
    // limiter.
    if (!secIsMd5Hex(old) || !secIsMd5Hex(next)) return refuse(400, "bad request");
    if (auto refused = guardedPasswordCheck(server_.guesses, "password", me, a->password, old.toUtf8()))
        return *refused;
    // The hash is made over the hex text the client sends, the same form in which the old password
    // was just compared.
    a->password = PasswordHash::make(next.toUtf8());
    // The second step asks for the account password: it follows the change.
    if (a->twoStep.isSet()) a->twoStep = PasswordHash::make(next.toUtf8());
    // Runs after the new hash is in place. The caller's own device is signed out with the others
    // and has to sign in again.
    server_.accounts.signOutWhere([&](const DeviceSession& s) { return s.userID == me; });
    return HttpReply::json(Json::object());
}

// What both contact calls check first: the caller's password and a valid new
// address that nobody else uses. The refusal, or nothing with contact set.
static std::optional<HttpReply> refuseNewContact(AccountService& accounts, GuessLimiter& guesses,
                                                 const Json& body, const QString& me,
                                                 std::optional<NewContact>& contact) {
    auto* a = accounts.byUserID(me);
    if (!a) return refuse(404, "no such user");
    if (!body.is_object()) return refuse(400, "bad request");
    contact = newContactOf(body);
    if (!contact) return refuse(400, "not a valid address");
    if (auto refused = guardedPasswordCheck(guesses, "contact", me, a->password,
                                            bodyText(body, "password").toUtf8()))
        return refused;
    // The lookup comes after the password check, so a caller with a wrong password is not told
    // whether an address is taken. An address that already belongs to the caller passes.
    auto* owner = accounts.find(contact->destination());
    if (owner && owner->userID != me) return refuse(409, "this address is already in use");
    return std::nullopt;
}

// Changes nothing in the account. When no code is needed the reply says so, and the client can go
// straight to changeContact.
HttpReply SecurityService::contactCode(const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    std::optional<NewContact> contact;
    if (auto refused = refuseNewContact(server_.accounts, server_.guesses, body, me, contact)) return *refused;
    const bool needCode =
        secConfigFlag(server_.pub.config, contact->isEmail ? "emailCode" : "smsCode");
    // The "contact:" text with the user id must match the one in changeContact, or the code sent
    // here would not be found there.
    if (needCode) server_.accounts.sendCodeFor(contact->destination(), "contact:" + me);
    return HttpReply::json(
        {{"needCode", needCode}, {"sentTo", contact->destination().toStdString()}});
}

HttpReply SecurityService::changeContact(const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    std::optional<NewContact> contact;
    if (auto refused = refuseNewContact(server_.accounts, server_.guesses, body, me, contact)) return *refused;
    const bool needCode =
        secConfigFlag(server_.pub.config, contact->isEmail ? "emailCode" : "smsCode");
    // The code is checked against the address in this request, so a code sent to one address does
    // not confirm another. When the configuration asks for no code, verifyCode is not read.
    if (needCode && !server_.accounts.checkCode(contact->destination(), "contact:" + me,
                                                bodyText(body, "verifyCode")))
        return refuse(403, "wrong or expired code");
    // refuseNewContact has already found this account, so the pointer is not tested again.
    auto* a = server_.accounts.byUserID(me);
    if (contact->isEmail) {
        a->email = contact->email;
    } else {
        // Phone and area must change together, because identityOf strips the area from the front
        // of the phone.
        a->phone = contact->area + contact->number;
        a->phoneArea = contact->area;
    }
    return HttpReply::json(identityOf(*a));
}

HttpReply SecurityService::twoStep(const QString& me) {
    const auto* a = server_.accounts.byUserID(me);
    if (!a) return refuse(404, "no such user");
    Json out = {{"on", a->twoStep.isSet()}, {"canEnable", true}};
    // The hint is included only while the second step is on.
    if (a->twoStep.isSet()) out["hint"] = a->twoStepHint.toStdString();
    return HttpReply::json(out);
}

// Switching off needs the password just as switching on does. The reply comes from twoStep, so the
// client sees the state as stored.
HttpReply SecurityService::putTwoStep(const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    auto* a = server_.accounts.byUserID(me);
    if (!a) return refuse(404, "no such user");
    if (!body.is_object() || !body.contains("on") || !body["on"].is_boolean())
        return refuse(400, "bad request");
    const QString password = bodyText(body, "password");
    if (auto refused = guardedPasswordCheck(server_.guesses, "twostep", me, a->password, password.toUtf8()))
        return *refused;
    if (body["on"].get<bool>()) {
        const QString hint = bodyText(body, "hint").trimmed();
        // The length is taken after trimming, and a hint that is too long is refused before
        // anything is stored.
        if (hint.size() > kHintMax) return refuse(400, "the hint is too long");
        // The password was verified just above, so the second step holds the account password;
        // changePassword keeps the two equal. Sending "on" again replaces the hint.
        a->twoStep = PasswordHash::make(password.toUtf8());
        a->twoStepHint = hint;
    } else {
        a->twoStep = {};
        a->twoStepHint.clear();
    }
    return twoStep(me);
}

HttpReply SecurityService::devices(const HttpRequest& r, const QString& me) {
    // If the token has no session, self is empty and no entry is marked as current.
    const auto self = server_.accounts.sessionOf(secBearer(r));
    Json list = Json::array();
    for (const DeviceSession& s : server_.accounts.sessions().devicesOf(me)) {
        const bool current = self && s.deviceID == self->deviceID;
        list.push_back({{"deviceID", s.deviceID.toStdString()},
                        {"platform", s.platform.toStdString()},
                        {"lastLogin", s.signedInAt.toString(Qt::ISODate).toStdString()},
                        {"online", server_.relay.linked(s.imToken)},
                        {"current", current}});
    }
    return HttpReply::json({{"devices", list}});
}

HttpReply SecurityService::logoutDevice(const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return refuse(400, "bad request");
    const QString device = bodyText(body, "deviceID");
    if (device.isEmpty()) return refuse(400, "bad request");
    // Only the token's own account: another account's device is "not found".
    const int n = server_.accounts.signOutWhere(
        [&](const DeviceSession& s) { return s.userID == me && s.deviceID == device; });
    if (n == 0) return refuse(404, "no such device");
    return HttpReply::json(Json::object());
}

HttpReply SecurityService::logoutOthers(const HttpRequest& r, const QString& me) {
    // The caller's device comes from its token, not from what the body claims.
    const auto self = server_.accounts.sessionOf(secBearer(r));
    // The comparison is by device id, so all sessions of the account that carry the caller's
    // device id stay signed in.
    const QString keep = self ? self->deviceID : QString();
    server_.accounts.signOutWhere(
        [&](const DeviceSession& s) { return s.userID == me && s.deviceID != keep; });
    return HttpReply::json(Json::object());
}

}  // namespace fenk::backend
