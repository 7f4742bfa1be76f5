// User, identity and account-security endpoints.
#include "api/biz_api.h"
#include "api/biz_json.h"
#include "api/records/iso_time.h"
#include "services/i18n.h"

#include <QSet>

namespace fenk::api {

using namespace biz_json;

namespace {

// User ids whose user number is a pretty one; only grows, for the process.
QSet<QString>& prettyIds() {
    // Filled by uidsOf and read by isPrettyUID. The set has no lock, so both must run on the same
    // thread.
    static QSet<QString> ids;
    return ids;
}

// A 404 means no such user; everything else passes through.
QCoro::Task<std::optional<PublicUser>> userOrNone(QCoro::Task<Json> job, bool withUsername) {
    Json reply;
    try {
        reply = co_await job;
    } catch (const BizException& e) {
        // Only the awaited request is inside the try, so an error from parsing the user below can
        // never be taken for an unknown user.
        if (e.status == 404) co_return std::nullopt;
        throw;
    }
    PublicUser user = PublicUser::fromJson(reply);
    // With withUsername false the parsed name is blanked before anyone sees it, so a caller cannot
    // come to rely on it.
    if (!withUsername) user.username.clear();
    co_return user;
}

// The base for qrPoll, qrScan, qrConfirm and qrCancel: token ab gives /qrlogin/ab, to which the
// last three add their own step.
QString qrPath(const QString& token) {
    return QStringLiteral("/qrlogin/") + BizApi::seg(token);
}

}  // namespace

QCoro::Task<std::optional<PublicUser>> BizApi::resolveUser(QString name) {
    // Trimming comes first, or a leading space would hide the @ sign. One sign is removed at most:
    // " @ann " becomes ann and "@@ann" becomes @ann.
    QString bare = name.trimmed();
    if (bare.startsWith(QLatin1Char('@'))) bare.remove(0, 1);
    return userOrNone(_req("GET", "/users/resolve/" + seg(bare)), true);
}

// Searches by free text, trimmed and in lower case, so " AnnLee " is sent as annlee. Unlike
// resolveUser it returns the user with an empty username.
QCoro::Task<std::optional<PublicUser>> BizApi::lookup(QString text) {
    // Sent also when empty; a null value would make the HTTP layer drop the header.
    QByteArray chatToken = (chatTokenOf ? chatTokenOf() : QString()).toUtf8();
    if (chatToken.isNull()) chatToken = QByteArray("");
    Options options{.extra = HeaderList{{"X-Chat-Token", chatToken}}};
    return userOrNone(
        _req("GET", "/users/lookup?q=" + q(text.trimmed().toLower()), std::move(options)), false);
}

QCoro::Task<QMap<QString, QString>> BizApi::usernamesOf(QStringList userIDs) {
    auto job = _send("POST", "/users/usernames", {{"userIDs", textsJson(userIDs)}});
    const Json reply = co_await job;
    co_return textMap(needObject(reply), "usernames");
}

QCoro::Task<DmRule> BizApi::dmRule(QString userID) {
    auto job = _req("GET", "/users/dm-rule?id=" + q(userID));
    const Json reply = co_await job;
    // Called for its check alone; the flags are then read from reply itself. Without it a reply of
    // the wrong shape could pass for a rule with plain values.
    needObject(reply);
    co_return DmRule{flag(reply, "friendsOnly"), flag(reply, "hidden")};
}

QCoro::Task<bool> BizApi::forwardNameShown(QString userID) {
    auto job = _req("GET", "/users/forward-name?id=" + q(userID));
    const Json reply = co_await job;
    co_return flag(needObject(reply), "show");
}

// Fetches the user numbers for many ids in one request and, as a side effect, remembers which ids
// have a pretty one. Ids the server leaves out are missing from the map, so look them up with a
// test and not by assuming an entry.
QCoro::Task<QMap<QString, qint64>> BizApi::uidsOf(QStringList userIDs) {
    auto job = _req("GET", "/uids?ids=" + encodeIdList(userIDs));
    const Json reply = co_await job;
    needObject(reply);
    // Only a JSON true counts; 1 or "true" does not. This runs before the numbers are checked, so
    // the pretty ids stay remembered even if the call fails below.
    for (const auto& [id, pretty] : object(reply, "pretty").items())
        if (pretty == true) prettyIds().insert(QString::fromStdString(id));
    QMap<QString, qint64> out;
    for (const auto& [id, number] : object(reply, "uids").items()) {
        const auto n = asInteger(number);
        // One bad number fails the whole call, naming the id, rather than leaving a gap that would
        // look like an id the server does not know.
        if (!n)
            throw BadReply(QStringLiteral("user number of %1 is not a number")
                               .arg(QString::fromStdString(id)));
        out.insert(QString::fromStdString(id), *n);
    }
    co_return out;
}

// Answers from memory and sends nothing. False also covers ids that uidsOf has not fetched yet, so
// ask uidsOf first.
bool BizApi::isPrettyUID(const QString& userID) {
    return prettyIds().contains(userID);
}

QCoro::Task<MyIdentity> BizApi::identity() {
    auto job = _req("GET", "/me/identity");
    const Json reply = co_await job;
    co_return MyIdentity::fromJson(objectOrEmpty(reply));
}

// True only on the server's word. A failed request throws instead of returning, so being offline
// is not mistaken for a revoked session.
QCoro::Task<bool> BizApi::sessionRevoked(QString deviceID) {
    auto job = _req("GET", "/me/session?deviceID=" + q(deviceID));
    const Json reply = co_await job;
    co_return flag(needObject(reply), "revoked");
}

QCoro::Task<Json> BizApi::changePassword(QString password, QString newPassword) {
    return _send("PUT", "/me/password",
                 {{"password", sstr(password)}, {"newPassword", sstr(newPassword)}});
}

// The returned text tells the caller what to do next: empty means no code is needed, anything else
// says where the code went.
QCoro::Task<QString> BizApi::sendContactCode(Json body) {
    auto job = _send("POST", "/me/contact/code", std::move(body));
    const Json reply = co_await job;
    needObject(reply);
    if (!flag(reply, "needCode")) co_return QString();
    if (auto sentTo = optStr(reply, "sentTo")) co_return *sentTo;
    // A code was sent but the reply does not say where, so a translated phrase stands in;
    // returning an empty string here would read as no code needed.
    co_return i18n::t(QStringLiteral("api.bizApi.newNumber"));
}

// Returns the identity from the reply, so the caller can refresh what it shows without calling
// identity again.
QCoro::Task<MyIdentity> BizApi::changeContact(Json body) {
    auto job = _send("PUT", "/me/contact", std::move(body));
    const Json reply = co_await job;
    co_return MyIdentity::fromJson(objectOrEmpty(reply));
}

QCoro::Task<Json> BizApi::getTwoStep() {
    auto job = _req("GET", "/me/twostep");
    const Json reply = co_await job;
    co_return needObject(reply);
}

// The password is sent for switching on and off alike, but the hint only for switching on; when on
// is false the argument is ignored.
QCoro::Task<Json> BizApi::putTwoStep(bool on, QString password, QString hint) {
    Json body = {{"on", on}};
    if (on) body["hint"] = sstr(hint);
    body["password"] = sstr(password);
    return _send("PUT", "/me/twostep", std::move(body));
}

// current is the caller's own device id, passed along with the request; the logout calls below
// send it as well.
QCoro::Task<QList<DeviceInfo>> BizApi::devices(QString current) {
    auto job = _req("GET", "/me/devices?current=" + q(current));
    const Json reply = co_await job;
    QList<DeviceInfo> out;
    for (const Json& item : objectList(needObject(reply), "devices"))
        out.append(DeviceInfo::fromJson(item));
    co_return out;
}

QCoro::Task<Json> BizApi::logoutDevice(QString deviceID, QString current) {
    return _send("POST", "/me/devices/logout",
                 {{"deviceID", sstr(deviceID)}, {"current", sstr(current)}});
}

QCoro::Task<Json> BizApi::logoutOtherDevices(QString current) {
    return _send("POST", "/me/devices/logout-others",
                 {{"current", sstr(current)}, {"platformID", 2}});
}

// Reads the same endpoint as usernameInfo but returns the name alone; use that one when the time
// of the next change matters.
QCoro::Task<QString> BizApi::getUsername() {
    auto job = _req("GET", "/me/username");
    const Json reply = co_await job;
    co_return str(needObject(reply), "username");
}

QCoro::Task<UsernameInfo> BizApi::usernameInfo() {
    auto job = _req("GET", "/me/username");
    const Json reply = co_await job;
    needObject(reply);
    co_return UsernameInfo{str(reply, "username"), localTimeOf(member(reply, "nextChange"))};
}

// Returns the name from the reply, which is the one to show and store, not the argument.
QCoro::Task<QString> BizApi::setUsername(QString username) {
    auto job = _send("PUT", "/me/username", {{"username", sstr(username)}});
    const Json reply = co_await job;
    co_return str(needObject(reply), "username");
}

// A missing reply is parsed as an empty object here, as in nudgeStatus and presence, so these
// calls do not fail on it.
QCoro::Task<NudgePrefs> BizApi::nudgePrefs() {
    auto job = _req("GET", "/me/nudge");
    const Json reply = co_await job;
    co_return NudgePrefs::fromJson(objectOrEmpty(reply));
}

QCoro::Task<Json> BizApi::putNudgePrefs(QString mode, QString text) {
    return _send("PUT", "/me/nudge", {{"mode", sstr(mode)}, {"text", sstr(text)}});
}

QCoro::Task<Json> BizApi::sendNudge(QString to) {
    return _send("POST", "/nudge", {{"to", sstr(to)}});
}

QCoro::Task<NudgeStatus> BizApi::nudgeStatus(QString to) {
    auto job = _req("GET", "/nudge/status?to=" + q(to));
    const Json reply = co_await job;
    co_return NudgeStatus::fromJson(objectOrEmpty(reply));
}

QCoro::Task<Json> BizApi::reportActive() {
    return _req("POST", "/presence/active");
}

QCoro::Task<Presence> BizApi::presence(QString userID) {
    auto job = _req("GET", "/presence/" + seg(userID));
    const Json reply = co_await job;
    co_return Presence::fromJson(objectOrEmpty(reply));
}

// Starts a sign-in by code: this call makes the offer, and qrPoll is then repeated to follow it,
// while the device that scans the code goes through qrScan and then qrConfirm or qrCancel.
QCoro::Task<QrCreated> BizApi::qrCreate(int platform, QString deviceID) {
    // Sent without authentication, since a device that is still signing in has no session to show.
    // qrPoll does the same for that reason.
    Options options{.auth = false,
                    .body = Json{{"platform", platform}, {"deviceID", sstr(deviceID)}}};
    auto job = _req("POST", "/qrlogin", std::move(options));
    const Json reply = co_await job;
    co_return QrCreated::fromJson(needObject(reply));
}

// The token comes from a scanned code: encoded so it can only name an offer.
QCoro::Task<QrPoll> BizApi::qrPoll(QString token) {
    auto job = _req("GET", qrPath(token), {.auth = false});
    const Json reply = co_await job;
    co_return QrPoll::fromJson(needObject(reply));
}

// Leaves the options at their defaults, unlike qrPoll, because the scanning side acts for an
// account. The result describes the offer, so it can be shown before qrConfirm is called.
QCoro::Task<QrScanned> BizApi::qrScan(QString token) {
    auto job = _req("POST", qrPath(token) + "/scan");
    const Json reply = co_await job;
    co_return QrScanned::fromJson(needObject(reply));
}

QCoro::Task<Json> BizApi::qrConfirm(QString token) {
    return _req("POST", qrPath(token) + "/confirm");
}

QCoro::Task<Json> BizApi::qrCancel(QString token) {
    return _req("POST", qrPath(token) + "/cancel");
}

}  // namespace fenk::api
