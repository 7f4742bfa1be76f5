/*
 * Turns the callback-driven C interface of a core library into calls that return their answers,
 * for up to three cores in one process. A call makes a fresh operation id, hands it to the core
 * with a callback bound to the peer's slot, and waits until an answer under that id turns up in
 * the slot's log. Events raised by the core go to the same log, where tests read them back by
 * listener name. The callbacks run on the core's threads, so each log has its own mutex. A peer is
 * constructed, then initialised, then logged in; the listeners are in place before login so that
 * what login raises is logged too.
 */
#include "core_peer.h"

#include <QCoreApplication>
#include <QUrl>
#include <cstdlib>
#include <stdexcept>

namespace fenk::test {

namespace {

// Global because the C callbacks carry no pointer to a peer. A log therefore outlives the peer
// that filled it and passes to the next peer in the same slot.
PeerLog logs[3];

// Files an answer under its operation id, which is what wait() looks for. Null texts become empty
// strings, and the rest are copied, so nothing here depends on the core's buffers after the
// callback returns. A second answer for the same id replaces the first.
void record(int slot, const char* op, int code, const char* msg, const char* data) {
    std::lock_guard lock(logs[slot].m);
    PeerAnswer& a = logs[slot].answers[op ? op : ""];
    a = {true, code, msg ? msg : "", data ? data : ""};
}

// The callback signature has no room for user data, so the slot is compiled in: each slot gets its
// own function.
template <int N>
void onBase(const char* op, int code, const char* msg, const char* data) {
    record(N, op, code, msg, data);
}

template <int N>
void onSend(const char* op, int code, const char* msg, const char* data, int progress) {
    // Code 0 with progress 40 only adds 40 to the list. Code 0 with progress 100, or a non-zero
    // code at whatever progress, is recorded as the answer and ends the wait.
    if (code == 0 && progress < 100) {  // a progress step, not the answer
        std::lock_guard lock(logs[N].m);
        logs[N].progress[op ? op : ""].push_back(progress);
        return;
    }
    record(N, op, code, msg, data);
}

template <int N, int L>
void onEvent(int event, const char* data) {
    // L indexes this list, so its order must match the numbers in Callbacks: 2 is "advancedMsg",
    // for example. The events() filter compares against these exact strings.
    static const char* names[] = {"conn", "conversation", "advancedMsg", "friend", "group",
                                  "upload", "customBusiness", "user"};
    std::lock_guard lock(logs[N].m);
    logs[N].events.push_back({names[L], event, data ? data : "", std::chrono::steady_clock::now()});
}

template <int N>
struct Callbacks {
    static constexpr FenkImBaseCallback base = onBase<N>;
    static constexpr FenkImSendCallback send = onSend<N>;
    static constexpr FenkImListenerCallback conn = onEvent<N, 0>;
    static constexpr FenkImListenerCallback conversation = onEvent<N, 1>;
    static constexpr FenkImListenerCallback advanced = onEvent<N, 2>;
    static constexpr FenkImListenerCallback friends = onEvent<N, 3>;
    static constexpr FenkImListenerCallback group = onEvent<N, 4>;
    static constexpr FenkImListenerCallback upload = onEvent<N, 5>;
    static constexpr FenkImListenerCallback business = onEvent<N, 6>;
    static constexpr FenkImListenerCallback user = onEvent<N, 7>;
};

// The callbacks of each slot, by slot.
struct SlotCallbacks {
    FenkImBaseCallback base;
    FenkImSendCallback send;
    FenkImListenerCallback conn, conversation, advanced, friends, group, upload, business, user;
};

// The result is filled by position and the listener fields share one type, so two swapped entries
// would still compile and would log events under the wrong listener name.
template <int N>
constexpr SlotCallbacks callbacksOf() {
    using C = Callbacks<N>;
    return {C::base,    C::send,  C::conn,   C::conversation, C::advanced,
            C::friends, C::group, C::upload, C::business, C::user};
}

// Bridges a slot known only at run time to the functions compiled per slot. The index must be 0, 1
// or 2.
const SlotCallbacks kSlots[3] = {callbacksOf<0>(), callbacksOf<1>(), callbacksOf<2>()};

FenkImBaseCallback baseOf(int slot) {
    return kSlots[slot].base;
}

// One private copy of the library per slot for the whole run (a core's
// threads never end while the process runs, so it is never unloaded).
QLibrary* libraryFor(int slot) {
    // Static, so the folder with the copies stays until the process exits. Each slot loads a
    // different file, which gives it separate library globals.
    static QTemporaryDir dir;
    static QLibrary* libs[3] = {nullptr, nullptr, nullptr};
    // A later peer in the same slot gets the library that is already loaded, together with its
    // state. That is why the destructor of CorePeer resets the core.
    if (libs[slot]) return libs[slot];
    const QString original = QCoreApplication::applicationDirPath() + "/libopenimsdk.so";
    const QString copy = dir.path() + QStringLiteral("/libopenimsdk-peer%1.so").arg(slot);
    if (!QFile::exists(copy) && !QFile::copy(original, copy))
        throw std::runtime_error("cannot copy the stand-in core library");
    libs[slot] = new QLibrary(copy);
    if (!libs[slot]->load())
        throw std::runtime_error("stand-in core copy: " + libs[slot]->errorString().toStdString());
    return libs[slot];
}

}  // namespace

// Hands out the log itself, not a copy: hold its mutex while reading, since the core's threads may
// be writing.
PeerLog& peerLog(int slot) {
    return logs[slot];
}

CorePeer::CorePeer(int slot, const QString& dataDir)
    : slot_(slot), dataDir_(dataDir), lib_(libraryFor(slot)) {
    // Operation numbers restart with each peer, so an answer left over under "peer0-1" would
    // satisfy the new peer's first wait at once.
    std::lock_guard lock(logs[slot].m);
    logs[slot].answers.clear();
    logs[slot].events.clear();
    logs[slot].progress.clear();
}

CorePeer::~CorePeer() {
    // Resets the core but leaves the library loaded for the slot's next peer.
    fn<void (*)()>("fenkstub_reset")();
}

// The third operation of slot 1 is "peer1-3". The id is the key in the answer and progress maps,
// so it must not repeat during a peer's life.
std::string CorePeer::nextOp() {
    return "peer" + std::to_string(slot_) + "-" + std::to_string(++ops_);
}

bool CorePeer::init(const QString& origin) {
    // Keeps host and port and swaps only the scheme, so both addresses lead to the same back end.
    // The origin must not end in a slash, because the paths appended below start with one.
    QUrl ws(origin);
    ws.setScheme(QStringLiteral("ws"));
    const PJson config = {{"platformID", 3},
                          {"apiAddr", (origin + "/im-api").toStdString()},
                          {"wsAddr", ws.toString().toStdString() + "/im-ws"},
                          {"dataDir", dataDir_.toStdString() + "/"},
                          {"logFilePath", dataDir_.toStdString()},
                          {"localLink", true}};
    const SlotCallbacks& cb = kSlots[slot_];
    const auto init = fn<unsigned char (*)(FenkImListenerCallback, const char*, const char*)>(
        "init_sdk");
    // The return value tells success here, so no answer is waited for. If it is not 1, no further
    // listeners are set.
    if (init(cb.conn, "init", config.dump().c_str()) != 1) return false;
    using Setter = void (*)(FenkImListenerCallback);
    // The upload listener is missing from this list because upload() passes it with each call.
    fn<Setter>("set_conversation_listener")(cb.conversation);
    fn<Setter>("set_advanced_msg_listener")(cb.advanced);
    fn<Setter>("set_friend_listener")(cb.friends);
    fn<Setter>("set_group_listener")(cb.group);
    fn<Setter>("set_custom_business_listener")(cb.business);
    fn<Setter>("set_user_listener")(cb.user);
    return true;
}

PeerAnswer CorePeer::login(const std::string& userID, const std::string& token) {
    const std::string op = nextOp();
    fn<void (*)(FenkImBaseCallback, const char*, const char*, const char*)>("im_login")(
        baseOf(slot_), op.c_str(), userID.c_str(), token.c_str());
    return wait(op);
}

PeerAnswer CorePeer::logout() {
    const std::string op = nextOp();
    fn<void (*)(FenkImBaseCallback, const char*)>("im_logout")(baseOf(slot_), op.c_str());
    return wait(op);
}

std::string CorePeer::sendText(const std::string& userID, const std::string& groupID,
                               const std::string& text) {
    const std::string op = nextOp();
    char* created = fn<char* (*)(const char*, const char*)>("create_text_message")(op.c_str(),
                                                                                   text.c_str());
    // Copied before the buffer is released; the caller owns what the core returns. A null result
    // becomes an empty message, and freeing null does nothing.
    const std::string message = created ? created : "";
    std::free(created);
    return send(message, userID, groupID);
}

// Returns without waiting, so several sends can be under way at once. Pass the returned id to
// wait() for the outcome and to progress() for the steps.
std::string CorePeer::send(const std::string& message, const std::string& userID,
                           const std::string& groupID) {
    const std::string op = nextOp();
    fn<void (*)(FenkImSendCallback, const char*, const char*, const char*, const char*,
                const char*, int)>("send_message")(kSlots[slot_].send, op.c_str(), message.c_str(),
                                                   userID.c_str(), groupID.c_str(), "", 0);
    return op;
}

std::vector<int> CorePeer::progress(const std::string& op) {
    std::lock_guard lock(logs[slot_].m);
    // Returns a copy taken under the lock. An unknown operation gives an empty list.
    return logs[slot_].progress[op];
}

FenkImBaseCallback CorePeer::baseCallback() const {
    return baseOf(slot_);
}

// The lock is held only for each check, so the core's threads can record answers in between. If
// the deadline passes, the result keeps its defaults, done false and errCode 0, so done is what
// tells a timeout from a success. The answer stays in the log, and waiting again returns it at
// once.
PeerAnswer CorePeer::wait(const std::string& op, int deadlineMs) {
    PeerAnswer out;
    waitUntil(
        [&] {
            std::lock_guard lock(logs[slot_].m);
            auto it = logs[slot_].answers.find(op);
            if (it == logs[slot_].answers.end()) return false;
            out = it->second;
            return true;
        },
        deadlineMs);
    return out;
}

PeerAnswer CorePeer::conversations() {
    const std::string op = nextOp();
    fn<void (*)(FenkImBaseCallback, const char*)>("get_all_conversation_list")(baseOf(slot_),
                                                                              op.c_str());
    return wait(op);
}

PeerAnswer CorePeer::totalUnread() {
    const std::string op = nextOp();
    fn<void (*)(FenkImBaseCallback, const char*)>("get_total_unread_msg_count")(baseOf(slot_),
                                                                               op.c_str());
    return wait(op);
}

PeerAnswer CorePeer::markRead(const std::string& conversationID) {
    const std::string op = nextOp();
    fn<void (*)(FenkImBaseCallback, const char*, const char*)>(
        "mark_conversation_message_as_read")(baseOf(slot_), op.c_str(), conversationID.c_str());
    return wait(op);
}

PeerAnswer CorePeer::revoke(const std::string& conversationID, const std::string& clientMsgID) {
    const std::string op = nextOp();
    fn<void (*)(FenkImBaseCallback, const char*, const char*, const char*)>("revoke_message")(
        baseOf(slot_), op.c_str(), conversationID.c_str(), clientMsgID.c_str());
    return wait(op);
}

PeerAnswer CorePeer::upload(const PJson& request) {
    const std::string op = nextOp();
    fn<void (*)(FenkImBaseCallback, const char*, const char*, FenkImListenerCallback)>(
        "upload_file")(baseOf(slot_), op.c_str(), request.dump().c_str(),
                       kSlots[slot_].upload);
    // Allows twice the default deadline, as a file may take longer than a plain call. Progress
    // meanwhile arrives as events of the "upload" listener.
    return wait(op, 60'000);
}

PeerAnswer CorePeer::addFriend(const std::string& userID, const std::string& message) {
    const std::string op = nextOp();
    const PJson request = {{"toUserID", userID}, {"reqMsg", message}};
    fn<void (*)(FenkImBaseCallback, const char*, const char*)>("add_friend")(
        baseOf(slot_), op.c_str(), request.dump().c_str());
    return wait(op);
}

// An empty name matches all listeners. The copy lets callers go through the events without holding
// the lock.
std::vector<PeerEvent> CorePeer::events(const std::string& listener) {
    std::lock_guard lock(logs[slot_].m);
    std::vector<PeerEvent> out;
    for (const auto& e : logs[slot_].events)
        if (listener.empty() || e.listener == listener) out.push_back(e);
    return out;
}

// Counts without copying or parsing, which suits being polled in waitUntil.
size_t CorePeer::receivedCount() {
    std::lock_guard lock(logs[slot_].m);
    size_t n = 0;
    for (const auto& e : logs[slot_].events) n += e.listener == "advancedMsg" && e.code == 32;
    return n;
}

std::vector<PJson> CorePeer::received() {
    std::vector<PJson> out;
    // events() takes the lock itself, so it must not be held here. Text that does not parse still
    // adds a discarded value, which keeps the length in step with receivedCount().
    for (const auto& e : events("advancedMsg"))
        if (e.code == 32) out.push_back(PJson::parse(e.data, nullptr, false));
    return out;
}

bool CorePeer::waitIdle() {
    const auto idle = fn<int (*)(int)>("fenkstub_wait_idle");
    // Asks again and again rather than blocking once, so this thread can serve an in-process back
    // end between the checks.
    return waitUntil([&] { return idle(0) == 1; }, 30'000);
}

std::string signIn(const QString& origin, const QString& identifier, const QString& password) {
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(origin + "/chat-api/account/login"));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The account interface is sent the MD5 of the password as hex text, not the password itself.
    const QByteArray md5 =
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex();
    const PJson body = {{"identifier", identifier.toStdString()},
                        {"password", md5.toStdString()},
                        {"deviceID", "e2e-" + identifier.toStdString()}};
    QNetworkReply* reply = nam.post(req, QByteArray::fromStdString(body.dump()));
    waitUntil([&] { return reply->isFinished(); });
    const PJson answer = PJson::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    // A body that is not JSON parses to a discarded value, which is no object, and a missing
    // errCode counts as -1. Both end as an empty token.
    if (!answer.is_object() || answer.value("errCode", -1) != 0) return {};
    return answer["data"].value("imToken", std::string());
}

}  // namespace fenk::test
