/*
 * Answers sign-in, registration, code and password-reset requests for accounts kept as table rows.
 * An account is read from the table on first use, held in memory and handed out as a pointer;
 * settle() writes changed ones back and release() then drops them, which ends those pointers.
 * Searches run in the table, so settle() has to come before them or they would miss changes made
 * since the last write. login() checks a password or code, may park the sign-in as a ticket that
 * secondStep() finishes, and ends in signedIn(), which issues the tokens. Token maps and sessions
 * hold digests, so an incoming token is hashed before it is looked up.
 */
#include "backend/accounts/account_service.h"

#include "backend/envelope.h"
#include "backend/json_fields.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace fenk::backend {

namespace {

// 24 random bytes as 48 hex characters. Serves for IM and chat tokens and for ticket ids alike.
QString token() {
    return QString::fromLatin1(secureRandom(24).toHex());
}

// Draws a code from four random bytes read as one big-endian number. The uchar casts matter: where
// char is signed, a byte of 0x80 or more would otherwise widen to a negative value and spoil the
// upper bits.
QString sixDigits() {
    const QByteArray r = secureRandom(4);
    const quint32 n = quint32(uchar(r[0])) << 24 | quint32(uchar(r[1])) << 16 |
                      quint32(uchar(r[2])) << 8 | uchar(r[3]);
    // The remainder is padded to six places, so bytes 00 00 01 02 give 258 and the code "000258".
    // Codes are compared as text, so the leading zeros count.
    return QStringLiteral("%1").arg(n % 1'000'000, 6, 10, QLatin1Char('0'));
}

// A missing or non-integer platform counts as 0 instead of failing the request.
int platformOf(const Json& body) {
    auto it = body.find("platform");
    return it != body.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// Upper-case hex is refused: the stored hash is made over these exact characters, so the same
// digest in another letter case would not match at sign-in.
bool isMd5Hex(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}$"));
    return re.match(s).hasMatch();
}

// Where a code goes, from the request body's members.
QString destinationOf(const Json& body) {
    if (const QString email = textField(body, "email"); !email.isEmpty())
        return email.trimmed().toLower();
    // "+86" and "13800138000" give "+8613800138000", the form in which an account's phone is
    // stored.
    if (const QString phone = textField(body, "phoneNumber"); !phone.isEmpty())
        return textField(body, "areaCode") + phone;
    return textField(body, "identifier").trimmed();
}

}  // namespace

AccountService::AccountService() = default;

// The handlers capture this, so the service must stay at its address for as long as the routes can
// be called.
void AccountService::install(RouteTable& routes) {
    routes.add("POST", "/chat-api/account/login",
               [this](const HttpRequest& r) { return login(r); });
    routes.add("POST", "/chat-api/account/register",
               [this](const HttpRequest& r) { return registerAccount(r); });
    routes.add("POST", "/chat-api/account/code/send",
               [this](const HttpRequest& r) { return sendCode(r); });
    routes.add("POST", "/chat-api/account/password/reset",
               [this](const HttpRequest& r) { return resetPassword(r); });
}

// Held accounts are cleared without being settled, so unsaved changes to them are lost; call this
// before handing out accounts that matter. Numbering then continues after the places the table
// already has.
void AccountService::keepIn(sql::Db& db, std::function<void()> begin) {
    held_.clear();
    table_.keepIn(db, std::move(begin));
    count_ = table_.nextPlace();
}

// Returns the held copy if there is one, so callers asking for the same user share one object and
// see each other's changes. Retired accounts are returned too; byUserID() filters them.
AccountService::Held* AccountService::hold(const QString& userID) {
    if (const auto it = held_.find(userID); it != held_.end()) return it->second.get();
    auto row = table_.byID(userID);
    if (!row) return nullptr;
    // Taken before the account is moved out of the row. settle() compares against this hash to
    // tell whether a holder of the pointer changed something.
    const std::size_t written = std::hash<Json>{}(accountRecord(row->account));
    // A separate allocation keeps the account's address fixed while the map grows, so pointers
    // handed out stay good until the entry is dropped.
    auto held = std::make_unique<Held>(Held{std::move(row->account), row->place, written});
    return held_.emplace(userID, std::move(held)).first->second.get();
}

// Takes in a new account under the next place. The hash of 0 marks it as not yet written, so the
// next settle() stores it. An entry already held under the same id is replaced, which ends
// pointers to it.
AccountService::Account& AccountService::adopt(Account account) {
    // Copied first, because the account is moved away on the next line.
    const QString id = account.userID;
    auto held = std::make_unique<Held>(Held{std::move(account), count_++, 0});
    auto& slot = held_[id];
    slot = std::move(held);
    return slot->account;
}

// Callers change accounts through plain pointers and report nothing, so changes are found by
// hashing the record again. Unchanged accounts cost no write, and the entries stay held, so
// pointers survive this call.
void AccountService::settle() {
    for (auto& [id, held] : held_) {
        const std::size_t now = std::hash<Json>{}(accountRecord(held->account));
        if (now == held->written) continue;
        table_.write(held->account, held->place);
        held->written = now;
    }
}

void AccountService::release() {
    // Must precede the clear: until it is written, a change exists in the held copy alone.
    settle();
    held_.clear();
}

AccountService::Account& AccountService::addAccount(const QString& userID,
                                                    const QString& identifier,
                                                    const QString& passwordMd5Hex) {
    Account a;
    a.userID = userID;
    if (identifier.contains('@'))
        a.email = identifier.toLower();
    else if (identifier.startsWith('+'))
        a.phone = identifier;
    else
        a.username = identifier;
    a.nickname = identifier;
    // None for an account restored from the store, which sets its stored
    // hash: deriving a key per account made every start cost seconds.
    if (!passwordMd5Hex.isEmpty()) a.password = PasswordHash::make(passwordMd5Hex.toUtf8());
    return adopt(std::move(a));
}

void AccountService::addStored(const Account& account) {
    // A held copy would hide the new row from hold(), and a later settle() could write the old
    // data over it.
    held_.erase(account.userID);
    table_.write(account, count_++);
}

AccountService::Account* AccountService::find(const QString& identifier) {
    const QString id = identifier.trimmed();
    if (id.isEmpty()) return nullptr;
    // The table searches written rows, so an account added or renamed earlier in the same request
    // is found only after this.
    settle();
    const auto userID = table_.bySignInName(id);
    return userID ? byUserID(*userID) : nullptr;
}

bool AccountService::removeAccount(const QString& userID) {
    // The pointer stays usable below, as signing out touches sessions and tokens but not the held
    // accounts.
    Account* a = byUserID(userID);
    if (!a) return false;
    signOutWhere([&](const DeviceSession& s) { return s.userID == userID; });
    // Catches tokens of this user that no removed session entry carried.
    for (auto* tokens : {&imTokens_, &chatTokens_})
        tokens->removeIf([&](const auto& it) { return it.value() == userID; });
    // The entry stays in its place (public numbers follow the order) but
    // holds no name, address or password any more.
    a->username.clear();
    a->email.clear();
    a->phone.clear();
    a->password = {};
    a->twoStep = {};
    // From here byUserID() returns null for this user, and with it the look-ups that end there.
    // The row itself changes at the next settle().
    a->retired = true;
    return true;
}

// Null for an unknown or retired user. The pointer ends at release(), so don't keep it across a
// commit.
AccountService::Account* AccountService::byUserID(const QString& userID) {
    Held* held = hold(userID);
    return held && !held->account.retired ? &held->account : nullptr;
}

AccountService::Account* AccountService::byUsername(const QString& username) {
    settle();
    const auto userID = table_.byUsername(username.trimmed());
    return userID ? byUserID(*userID) : nullptr;
}

bool AccountService::usernameTaken(const QString& username, const QString& exceptUserID) {
    // Without this, a name taken or given up moments ago would be judged by the old row.
    settle();
    return table_.usernameTaken(username, exceptUserID);
}

QList<AccountService::Account*> AccountService::byContact(const QString& email, const QString& digits) {
    settle();
    QList<Account*> out;
    // The table yields ids in order; the accounts come through byUserID(), so callers get the
    // shared held copies and can change them.
    for (const QString& id : table_.byContact(email, digits))
        if (Account* a = byUserID(id)) out << a;
    return out;
}

QStringList AccountService::userIDsByNickname(const QString& query) {
    settle();
    return table_.byNicknamePart(query);
}

qsizetype AccountService::placeOf(const QString& userID) {
    // An account fresh from adopt() has its place before it has a row, so the held entry is asked
    // first and no settle() is needed.
    if (const auto it = held_.find(userID); it != held_.end()) return it->second->place;
    return table_.placeOf(userID);
}

void AccountService::eachAccount(const std::function<void(const Account&)>& visit) {
    settle();
    table_.each(visit);
}

// Unsalted, so the same token gives the same 64 hex characters each time and can serve as a hash
// key.
QString AccountService::tokenDigest(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Expects digests in the session's token members and inserts them as they are; hashing them again
// would make the client's token unfindable. Sessions without an IM token, or of unknown or retired
// users, are dropped silently. onSessionsChanged is not called, since the data comes from the
// store.
void AccountService::restoreSession(const DeviceSession& session) {
    if (session.imToken.isEmpty()) return;
    // Asked of the table, not read whole: a start restores every session.
    const auto held = held_.find(session.userID);
    // The held copy decides when there is one, as its retirement or creation may not have reached
    // the table yet.
    const bool active = held != held_.end() ? !held->second->account.retired : table_.active(session.userID);
    if (!active) return;
    imTokens_.insert(session.imToken, session.userID);
    // An empty digest is left out; otherwise sessions without a chat token would share one key.
    if (!session.chatToken.isEmpty()) chatTokens_.insert(session.chatToken, session.userID);
    sessions_.add(session);
}

std::optional<QString> AccountService::userOfImToken(const QString& t) const {
    auto it = imTokens_.find(tokenDigest(t));
    return it == imTokens_.end() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<QString> AccountService::userOfChatToken(const QString& t) const {
    auto it = chatTokens_.find(tokenDigest(t));
    return it == chatTokens_.end() ? std::nullopt : std::optional<QString>(*it);
}

// Ends a completed sign-in. The plain tokens leave in the reply, while the maps and the session
// entry keep digests. Remembering the device means codeOnNewDevice won't ask there again, and
// wrong passwords from it are counted apart.
HttpReply AccountService::signedIn(Account& account, const QString& deviceID, int platformID) {
    account.knowDevice(deviceID);
    const QString im = token(), chat = token();
    const QString imDigest = tokenDigest(im), chatDigest = tokenDigest(chat);
    imTokens_.insert(imDigest, account.userID);
    chatTokens_.insert(chatDigest, account.userID);
    sessions_.add({account.userID, deviceID, DeviceSessions::platformName(platformID),
                   QDateTime::currentDateTimeUtc(), imDigest, chatDigest});
    // Called after the maps and the session list are filled, so a listener that stores the
    // sessions includes this one.
    if (onSessionsChanged) onSessionsChanged();
    return envelope::ok({{"userID", account.userID.toStdString()},
                         {"imToken", im.toStdString()},
                         {"chatToken", chat.toStdString()}});
}

// Asks for no password or second step: the caller must already have confirmed the user. Retired
// users count as unknown.
std::optional<AccountService::Tokens> AccountService::issueTokens(const QString& userID,
                                                                 const QString& deviceID,
                                                                 int platformID) {
    Account* account = byUserID(userID);
    if (!account) return std::nullopt;
    account->knowDevice(deviceID);
    Tokens out{userID, token(), token()};
    const QString imDigest = tokenDigest(out.imToken), chatDigest = tokenDigest(out.chatToken);
    imTokens_.insert(imDigest, userID);
    chatTokens_.insert(chatDigest, userID);
    sessions_.add({userID, deviceID, DeviceSessions::platformName(platformID),
                   QDateTime::currentDateTimeUtc(), imDigest, chatDigest});
    if (onSessionsChanged) onSessionsChanged();
    return out;
}

qint64 AccountService::nowMs() const {
    return now ? now() : QDateTime::currentMSecsSinceEpoch();
}

void AccountService::dropExpired() {
    const qint64 t = nowMs();
    // The end itself is outside the lifetime, as in takeCode(): a code made at 0 ms works at
    // 599,999 and is gone at 600,000.
    codes_.removeIf([t](const auto& it) { return it.value().expiresAt <= t; });
    tickets_.removeIf([t](const auto& it) { return it.value().expiresAt <= t; });
}

// The removed entries are what names the digests to revoke, so the session list is emptied first
// and the token maps follow.
int AccountService::signOutWhere(const std::function<bool(const DeviceSession&)>& match) {
    const QList<DeviceSession> gone = sessions_.removeWhere(match);
    QStringList revoked;
    for (const DeviceSession& s : gone) {
        imTokens_.remove(s.imToken);
        chatTokens_.remove(s.chatToken);
        revoked.append(s.imToken);
    }
    // Both callbacks run after the tokens are gone, and neither runs when nothing matched.
    if (!revoked.isEmpty() && onSessionsChanged) onSessionsChanged();
    if (!revoked.isEmpty() && onSignedOut) onSignedOut(revoked);
    return int(gone.size());
}

QString AccountService::sendNewCode(const QString& to, const QString& purpose) {
    const QString code = sixDigits();
    // One code per destination: a new one replaces the pending one, whatever its purpose, and
    // starts with no wrong tries. A reset code sent after a sign-in code therefore leaves the
    // sign-in code unusable.
    codes_.insert(to, {code, purpose, nowMs() + kCodeLifeMs, 0});
    if (codeSink) codeSink(to, code);
    return code;
}

AccountService::CodeCheck AccountService::takeCode(const QString& to, const QString& purpose,
                                                   const QString& code) {
    auto it = codes_.find(to);
    // A purpose mismatch counts no try and leaves the code in place for its own use.
    if (it == codes_.end() || it->purpose != purpose) return CodeCheck::Missing;
    if (it->expiresAt <= nowMs()) {
        codes_.erase(it);
        return CodeCheck::Expired;
    }
    if (it->code != code.trimmed()) {
        // Four wrong tries answer Wrong; the fifth erases the code and answers Void. The right
        // code after four wrong ones still works.
        if (++it->wrongTries < kMaxWrongTries) return CodeCheck::Wrong;
        codes_.erase(it);
        return CodeCheck::Void;
    }
    // Erased before success is reported, so the same code can't pass twice.
    codes_.erase(it);
    return CodeCheck::Ok;
}

// Wrong and Missing share the default answer, so the reply doesn't tell whether a code was
// pending; resetPassword() relies on this for unknown accounts.
HttpReply AccountService::codeRefused(CodeCheck check) {
    switch (check) {
        case CodeCheck::Expired:
            return envelope::fail(kCodeExpired, "验证码已过期，请重新获取");
        case CodeCheck::Void:
            return envelope::fail(kCodeVoid, "验证码错误次数过多，已失效，请重新获取");
        default:
            return envelope::fail(kWrongCode, "验证码错误");
    }
}

HttpReply AccountService::tooManyTries(qint64 waitSeconds) {
    return envelope::fail(kTooManyTries,
                          QStringLiteral("尝试次数过多，请 %1 秒后再试").arg(waitSeconds).toStdString(),
                          {{"wait", waitSeconds}});
}

// Built from the number of places used: a count of 0 gives "u10001". Retired accounts keep their
// place, so their ids don't come round again. The count rises in adopt(), so two calls without one
// in between return the same id.
QString AccountService::newUserID() {
    return QStringLiteral("u%1").arg(count_ + 10001);
}

HttpReply AccountService::login(const HttpRequest& r) {
    const Json body = r.json();
    if (!body.is_object()) return envelope::fail(kBadRequest, "bad request");
    const QString deviceID = textField(body, "deviceID");
    const QString password = textField(body, "password");
    const QString code = textField(body, "verifyCode");

    // Runs before the ticket look-up, so secondStep() finds an expired ticket missing and needs no
    // time check of its own.
    dropExpired();
    // A ticket stands for a first step already passed, so identifier and password are not read
    // again.
    if (const QString ticketId = textField(body, "ticket"); !ticketId.isEmpty())
        return secondStep(body, ticketId);

    Account* account = find(textField(body, "identifier"));
    // Wrong passwords are counted per account (an unknown name under itself,
    // so both read the same) and per client address, each with growing
    // waits. A device the account signed in on before has a count of its
    // own: strangers' guesses never lock the owner out there. A sign-in by
    // code is bounded by the code's own tries, never by password waits.
    const QString guessKey = account ? account->userID : textField(body, "identifier").trimmed().toLower();
    // An empty password for an unknown name is not a sign-in by code; it is counted like a wrong
    // password.
    const bool byCode = account && password.isEmpty();
    const bool knownDevice = account && !deviceID.isEmpty() && account->knownDevices.contains(deviceID);
    // With user u10001 on known device d1 there is one counter, "u10001/d1". From another device
    // there are two: the account's and the client address's.
    const QList<QPair<QString, QString>> counters =
        byCode        ? QList<QPair<QString, QString>>{}
        : knownDevice ? QList<QPair<QString, QString>>{{"login-device", guessKey + QLatin1Char('/') + deviceID}}
                      : QList<QPair<QString, QString>>{{"login", guessKey}, {"login-client", r.client}};
    // Checked before the password, so even the right one is refused while a wait runs.
    if (guesses)
        for (const auto& [route, key] : counters)
            if (const qint64 wait = guesses->waitOf(route, key)) return tooManyTries(wait);
    // One answer for an unknown account and a wrong password: no account probing.
    if (account && password.isEmpty()) {
        const CodeCheck check = takeCode(textField(body, "identifier").trimmed(), "login", code);
        // These two are named so the user knows to ask for a new code; the other failures fall
        // through to the common answer.
        if (check == CodeCheck::Expired || check == CodeCheck::Void) return codeRefused(check);
        if (check != CodeCheck::Ok) account = nullptr;
    } else if (account && !account->password.matches(password.toUtf8())) {
        account = nullptr;
    }
    if (!account) {
        // The failure is recorded under each counter even if the first already imposes a wait, and
        // the longest wait is reported: 0 and 30 seconds give 30.
        qint64 wait = 0;
        if (guesses)
            for (const auto& [route, key] : counters)
                wait = std::max(wait, guesses->failed(route, key, route == QLatin1String("login-client")
                                                                      ? kClientGuesses
                                                                      : GuessLimiter::kTries));
        if (wait) return tooManyTries(wait);
        return envelope::fail(kWrongCredentials, "账号或密码错误");
    }
    // The owner's right password clears their account's count; the address's
    // count stays, so one right password never buys another round of guesses.
    if (guesses)
        for (const auto& [route, key] : counters)
            if (route != QLatin1String("login-client")) guesses->succeeded(route, key);

    if (account->codeOnNewDevice && !account->knownDevices.contains(deviceID)) {
        const QString ticketId = token();
        // The ticket carries device and platform, because secondStep() signs in with these and not
        // with what the second request says.
        tickets_.insert(ticketId, {account->userID, deviceID, true, nowMs() + kTicketLifeMs, 0, platformOf(body)});
        // Kept under the user id, where secondStep() looks, so it doesn't displace a code pending
        // for the e-mail or phone.
        sendNewCode(account->userID, "login2");
        const QString sentTo = account->email.isEmpty() ? account->phone : account->email;
        return envelope::fail(
            kNeedCode, "", {{"ticket", ticketId.toStdString()}, {"sentTo", sentTo.toStdString()}});
    }
    // Reached when no device code was asked for. An account with both settings thus gets one
    // second step per sign-in: the code on a new device, the two-step password on a known one.
    if (account->twoStep.isSet()) {
        const QString ticketId = token();
        tickets_.insert(ticketId, {account->userID, deviceID, false, nowMs() + kTicketLifeMs, 0, platformOf(body)});
        return envelope::fail(
            kNeedTwoStep, "",
            {{"ticket", ticketId.toStdString()}, {"hint", account->twoStepHint.toStdString()}});
    }
    return signedIn(*account, deviceID, platformOf(body));
}

// The second sign-in step on a ticket: the code sent or the two-step password.
// A ticket is used once; 5 wrong tries or its life's end void it.
HttpReply AccountService::secondStep(const Json& body, const QString& ticketId) {
    // The iterator is used to the end of the method, so nothing called before its last use may add
    // or remove tickets.
    auto it = tickets_.find(ticketId);
    Account* account = it == tickets_.end() ? nullptr : byUserID(it->userID);
    if (!account) {
        // The user was removed while the ticket was pending.
        if (it != tickets_.end()) tickets_.erase(it);
        return envelope::fail(kTicketGone, "登录已过期，请重新登录");
    }
    // A copy, since erasing the entry ends the iterator before signedIn() needs the device and
    // platform.
    const Ticket ticket = *it;
    if (ticket.byCode) {
        const CodeCheck check = takeCode(account->userID, "login2", textField(body, "verifyCode"));
        if (check == CodeCheck::Ok) {
            tickets_.erase(it);
            return signedIn(*account, ticket.deviceID, ticket.platformID);
        }
        // Anything but a plain wrong code ends the ticket. The ticket also counts for itself,
        // because a newer sign-in of the same user replaces the shared code and with it the code's
        // own count.
        if (check != CodeCheck::Wrong || ++it->wrongTries >= kMaxWrongTries) {
            tickets_.erase(it);
            // The ticket can end before its code does; a code left behind would have no step to
            // serve.
            codes_.remove(account->userID);
            return envelope::fail(kTicketGone, "验证码已失效，请重新登录");
        }
        return codeRefused(check);
    }
    // New tickets come with every sign-in: the two-step password is counted per account too.
    if (const qint64 wait = guesses ? guesses->waitOf("login2", account->userID) : 0) return tooManyTries(wait);
    if (account->twoStep.matches(textField(body, "password").toUtf8())) {
        tickets_.erase(it);
        if (guesses) guesses->succeeded("login2", account->userID);
        return signedIn(*account, ticket.deviceID, ticket.platformID);
    }
    // Once the account's count imposes a wait the ticket goes too, so the user starts over from
    // the first step afterwards.
    if (const qint64 wait = guesses ? guesses->failed("login2", account->userID) : 0) {
        tickets_.erase(it);
        return tooManyTries(wait);
    }
    // The fifth wrong password on one ticket ends it, even if the account's count imposes no wait
    // or there is no limiter.
    if (++it->wrongTries >= kMaxWrongTries) {
        tickets_.erase(it);
        return envelope::fail(kTicketGone, "密码错误次数过多，请重新登录");
    }
    return envelope::fail(kWrongCredentials, "密码错误");
}

HttpReply AccountService::registerAccount(const HttpRequest& r) {
    const Json body = r.json();
    // The contains() test has to come first: on a const object, operator[] can't add a missing
    // member and must not be given one.
    if (!body.is_object() || !body.contains("user") || !body["user"].is_object())
        return envelope::fail(kBadRequest, "bad request");
    if (!registrationOpen) return envelope::fail(kRegistrationClosed, "暂不开放注册");
    const QString method = textField(body, "method");
    const QString password = textField(body["user"], "password");
    if (!isMd5Hex(password)) return envelope::fail(kBadRequest, "bad request");

    Account a;
    QString identifier;
    if (method == QLatin1String("email"))
        a.email = identifier = textField(body, "email").trimmed().toLower();
    else if (method == QLatin1String("phone")) {
        a.phone = identifier = textField(body, "areaCode") + textField(body, "phoneNumber");
        a.phoneArea = textField(body, "areaCode");
    }
    else if (method == QLatin1String("username"))
        a.username = identifier = textField(body, "username").trimmed();
    // Also catches an unknown method, which set no identifier above.
    if (identifier.isEmpty()) return envelope::fail(kBadRequest, "bad request");
    // Tested before the code is taken, so a refusal here doesn't use the code up.
    if (find(identifier)) return envelope::fail(kAccountExists, "账号已存在");
    // A user name has no address to send a code to, so that method goes without one.
    if (method != QLatin1String("username")) {
        // The code is checked before the sweep, so an expired one is named as such.
        const CodeCheck check = takeCode(identifier, "register", textField(body, "verifyCode"));
        dropExpired();
        if (check != CodeCheck::Ok) return codeRefused(check);
    }

    // The id comes from the current count, so adopt() below must take the place before another id
    // is made.
    a.userID = newUserID();
    a.nickname = textField(body["user"], "nickname").trimmed();
    a.password = PasswordHash::make(password.toUtf8());
    return signedIn(adopt(std::move(a)), textField(body, "deviceID"), platformOf(body));
}

HttpReply AccountService::sendCode(const HttpRequest& r) {
    const Json body = r.json();
    if (!body.is_object()) return envelope::fail(kBadRequest, "bad request");
    const QString to = destinationOf(body);
    const QString purpose = textField(body, "purpose");
    if (to.isEmpty() || purpose.isEmpty()) return envelope::fail(kBadRequest, "bad request");
    dropExpired();
    // Codes for sign-in and reset are only made for existing accounts, but the
    // answer is the same either way.
    if (purpose == QLatin1String("register") || find(to)) sendNewCode(to, purpose);
    // Returns the normalized destination, which can differ from the input in spaces, letter case
    // or the area code put in front.
    return envelope::ok(Json::object(), {{"sentTo", to.toStdString()}});
}

HttpReply AccountService::resetPassword(const HttpRequest& r) {
    const Json body = r.json();
    if (!body.is_object()) return envelope::fail(kBadRequest, "bad request");
    const QString identifier = textField(body, "identifier").trimmed();
    const QString password = textField(body, "password");
    Account* account = find(identifier);
    if (!isMd5Hex(password)) return envelope::fail(kBadRequest, "bad request");
    // The same answer as for a wrong code, so an unknown account isn't revealed.
    if (!account) return codeRefused(CodeCheck::Missing);
    const CodeCheck check = takeCode(identifier, "reset", textField(body, "verifyCode"));
    // Swept after the check, as in registerAccount(): the other way round an expired code would be
    // reported as wrong.
    dropExpired();
    if (check != CodeCheck::Ok) return codeRefused(check);
    account->password = PasswordHash::make(password.toUtf8());
    // Signed-in devices must sign in again with the new password.
    const QString userID = account->userID;
    // Sessions go first so that listeners hear of the revoked tokens; the sweep below then takes
    // tokens of this user that had no session entry.
    signOutWhere([&](const DeviceSession& s) { return s.userID == userID; });
    for (auto* tokens : {&imTokens_, &chatTokens_})
        tokens->removeIf([&](const auto& it) { return it.value() == userID; });
    return envelope::ok();
}

}  // namespace fenk::backend
