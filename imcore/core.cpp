#include "imcore/core.h"

#include "imcore/core_text.h"
#include "imcore/link_ops.h"
#include "imcore/messages.h"
#include "imcore/records.h"
#include "imcore/ws_transport.h"
#include "src/util/json_safe.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>

namespace fenk::imcore {

namespace {

std::map<std::string, Core::Handler>& handlers() {
    static std::map<std::string, Core::Handler> map;
    return map;
}

std::map<std::string, Core::Handler>& linkedHandlers() {
    static std::map<std::string, Core::Handler> map;
    return map;
}

// The progress sink of the send this thread is answering.
thread_local const std::function<void(int)>* tlsSendProgress = nullptr;

}  // namespace

std::string textArg(const Json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

Json jsonArg(const Json& args, const char* key) {
    return parseLenient(textArg(args, key));
}

Json idsOf(const Json& args, const char* key) {
    const Json ids = jsonArg(args, key);
    return ids.is_array() ? ids : Json::array();
}

int64_t intArg(const Json& args, const char* key) {
    auto it = args.find(key);
    return jsafe::integer(args, key);
}

Core& Core::I() {
    static Core core;
    return core;
}

Core::Core() {
    useTransport(std::make_shared<NullTransport>());
}

Core::~Core() {
    closing_ = true;
    control_.reset();
    joinHeld();
    transport_->logout();
}

void Core::useTransport(std::shared_ptr<Transport> transport) {
    // Pushes wait on the inbound strand, never on the link's thread.
    transport->setIncomingSink(
        [this](const Json& frame) { inbound_.post([this, frame] { onPushed(frame); }); });
    if (transport_) transport_->logout();
    transport_ = std::move(transport);
}

void Core::onPushed(const Json& frame) {
    if (jsafe::text(frame, "type") != "link") {
        std::lock_guard lock(data_);
        try {
            applyPushed(*this, frame);
        } catch (const std::exception&) {
            // A pushed record with a value of the wrong type: skipped, the link goes on.
        }
        return;
    }
    if (jsafe::flag(frame, "up")) {
        catchUp(jsafe::flag(frame, "first"), jsafe::flag(frame, "again"));
        return;
    }
    if (frame.contains("refused")) {
        emitJson(Listener::Conn, event::kUserTokenInvalid, jsafe::text(frame, "errMsg"));
        return;
    }
    emit(Listener::Conn, event::kConnecting, "");
}

void Core::catchUp(bool first, bool again) {
    std::shared_ptr<Transport> link;
    Json seqs;
    {
        std::lock_guard lock(data_);
        if (needLogin(*this)) return;
        link = transport_;
        seqs = knownSeqs(*this);
    }
    // The login reported the first link itself; every catch-up, the first one
    // included, is told as a sync so the app reloads its list when it ends
    // (a new device's chats arrive only through it).
    if (!first && !again) emit(Listener::Conn, event::kConnectSuccess, "");
    emitJson(Listener::Conversation, event::kSyncServerStart, Json{{"reinstalled", first}});
    // Who is who first (names, friends, groups), so messages file under the right names.
    const Outcome synced = link->request(Json{{"type", "sync"}});
    if (synced.errCode == 0) {
        std::lock_guard lock(data_);
        if (needLogin(*this)) return;
        try {
            applySync(*this, parseLenient(synced.data));
        } catch (const std::exception&) {
            // A record with a value of the wrong type: the rest still syncs next time.
        }
    }
    for (;;) {
        if (closing_) return;
        const Outcome o = link->request(Json{{"type", "pull"}, {"seqs", seqs}});
        if (o.errCode != 0) {
            emitJson(Listener::Conversation, event::kSyncServerFailed, Json{{"reinstalled", false}});
            // The link may have stayed up (a busy or failing server): pull
            // again later, waiting longer each time, until one catch-up ends.
            const int delay = catchUpRetryMs_.load();
            catchUpRetryMs_ = std::min(delay * 2, kMaxCatchUpRetryMs);
            link->linkNewsAgain(delay, first);
            return;
        }
        const Json page = parseLenient(o.data);
        std::lock_guard lock(data_);
        if (needLogin(*this)) return;
        deferUnread_ = true;
        unreadDue_ = false;
        for (const Json& m : jsafe::list(page, "messages")) {
            if (closing_) break;
            try {
                receiveIncoming(*this, m);  // one already here is skipped
                const std::string conv = conversationOf(m, selfID_);
                seqs[conv] = std::max(seqs.value(conv, int64_t(0)), jsafe::integer(m, "seq"));
            } catch (const std::exception&) {
                // A record with a value of the wrong type: skipped.
            }
        }
        deferUnread_ = false;
        if (unreadDue_) emitTotalUnread(*this);
        if (closing_) return;
        if (!jsafe::flag(page, "more")) break;
    }
    catchUpRetryMs_ = kFirstCatchUpRetryMs;
    resubscribe(*link);
    emitJson(Listener::Conversation, event::kSyncServerFinish, Json{{"reinstalled", first}});
}

void Core::resubscribe(Transport& link) {
    // The server keeps who watches whom per link: a new link (or a restarted
    // server) knows none of it. Ask again, and tell the app what changed meanwhile.
    Json watched = Json::array();
    {
        std::lock_guard lock(data_);
        if (needLogin(*this)) return;
        for (const Json& s : store().list("subscription"))
            if (const std::string id = jsafe::text(s, "userID"); !id.empty()) watched.push_back(id);
    }
    if (watched.empty()) return;
    const Outcome o = link.request(Json{{"type", "subscribe"}, {"userIDs", watched}, {"on", true}});
    if (o.errCode != 0) return;
    const Json answer = parseLenient(o.data);
    for (const Json& status : jsafe::list(answer, "statuses"))
        if (status.is_object()) emitJson(Listener::User, event::kUserStatusChanged, status);
}

void Core::addHandler(const std::string& function, Handler handler) {
    handlers()[function] = std::move(handler);
}

void Core::addLinkedHandler(const std::string& function, Handler handler) {
    linkedHandlers()[function] = std::move(handler);
}

Outcome Core::runLocal(const std::string& fn, const Json& args) {
    auto it = handlers().find(fn);
    return it == handlers().end() ? Outcome::ok() : it->second(*this, args);
}

std::function<void(int)> Core::sendProgress() {
    return tlsSendProgress ? *tlsSendProgress : std::function<void(int)>();
}

void Core::setSession(std::string selfID, long long status) {
    selfID_ = std::move(selfID);
    loginStatus_ = status;
}

Outcome Core::runHandler(const std::string& fn, const Json& args) {
    std::lock_guard lock(data_);
    const Handler* handler = nullptr;
    if (transport_->remote())
        if (auto linked = linkedHandlers().find(fn); linked != linkedHandlers().end())
            handler = &linked->second;
    if (!handler) {
        auto it = handlers().find(fn);
        if (it == handlers().end()) return Outcome::ok();
        handler = &it->second;
    }
    try {
        return (*handler)(*this, args);
    } catch (const std::exception& e) {
        return Outcome::error(kErrStore, e.what());
    }
}

std::optional<Script> Core::takeScript(const std::string& fn) {
    auto script = control_.takeScript(fn);
    if (script && script->hold) script->ticket = control_.holdTicket(fn);
    return script;
}

bool Core::prepare(const std::string& fn, const std::optional<Script>& script) {
    if (!script) return true;
    if (script->hold) {
        ++heldParked_;
        control_.waitRelease(fn, script->ticket);
        --heldParked_;
    }
    if (script->delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(script->delayMs));
    return !script->silent;
}

void Core::dispatch(std::function<void()> job, const std::optional<Script>& script) {
    dispatchTo(workers_, std::move(job), script);
}

void Core::dispatchTo(WorkQueue& queue, std::function<void()> job,
                      const std::optional<Script>& script) {
    if (script && script->hold) {
        // A held answer gets its own thread so it never blocks the pool.
        std::lock_guard lock(heldMutex_);
        ++heldRunning_;
        held_.emplace_back([this, job = std::move(job)] {
            job();
            --heldRunning_;
        });
        return;
    }
    if (script && script->beforeReturn) {
        std::promise<void> done;
        queue.post([&] {
            job();
            done.set_value();
        });
        done.get_future().wait();
        return;
    }
    queue.post(std::move(job));
}

void Core::async(const char* fn, Json args, FenkImBaseCallback cb, const char* op) {
    control_.record(fn, args);
    auto script = takeScript(fn);
    std::string name = fn, opId = op ? op : "";
    dispatch(
        [this, name, args = std::move(args), cb, opId, script] {
            if (!prepare(name, script)) return;
            const Outcome o = script && script->outcome ? *script->outcome : runHandler(name, args);
            const int answers = script ? script->answers : 1;
            for (int i = 0; i < answers; ++i)
                if (cb) cb(opId.c_str(), o.errCode, o.errMsg.c_str(), o.data.c_str());
        },
        script);
}

void Core::send(const char* fn, Json args, FenkImSendCallback cb, const char* op) {
    control_.record(fn, args);
    auto script = takeScript(fn);
    std::string name = fn, opId = op ? op : "";
    dispatchTo(
        sends_,
        [this, name, args = std::move(args), cb, opId, script] {
            if (!prepare(name, script) || !cb) return;
            // Real progress (an upload's) goes out while the handler runs.
            // It may be called from the link's thread; nothing is sent once answered.
            struct Steps {
                std::mutex m;
                int last = -1;
                bool answered = false;
            };
            auto sent = std::make_shared<Steps>();
            const std::function<void(int)> progress = [sent, cb, opId](int p) {
                std::lock_guard lock(sent->m);
                if (sent->answered || p <= sent->last || p >= 100) return;
                sent->last = p;
                cb(opId.c_str(), 0, "", "", p);
            };
            tlsSendProgress = &progress;
            const Outcome o = script && script->outcome ? *script->outcome : runHandler(name, args);
            tlsSendProgress = nullptr;
            {
                std::lock_guard lock(sent->m);
                sent->answered = true;
            }
            std::vector<int> steps = o.errCode == 0 ? o.progress : std::vector<int>{};
            if (script && script->progress) steps = *script->progress;
            for (int p : steps) cb(opId.c_str(), 0, "", "", p);
            const int answers = script ? script->answers : 1;
            for (int i = 0; i < answers; ++i)
                cb(opId.c_str(), o.errCode, o.errMsg.c_str(), o.data.c_str(),
                   o.errCode == 0 ? 100 : 0);
        },
        script);
}

char* Core::sync(const char* fn, Json args) {
    control_.record(fn, args);
    auto script = control_.takeScript(fn);
    if (script && script->delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(script->delayMs));
    const Outcome o = script && script->outcome ? *script->outcome : runHandler(fn, args);
    return o.null ? nullptr : coreResultText(o.data);
}

long long Core::syncInt(const char* fn, Json args) {
    control_.record(fn, args);
    auto script = control_.takeScript(fn);
    if (script && script->outcome) return std::strtoll(script->outcome->data.c_str(), nullptr, 10);
    return loginStatus_.load();
}

unsigned char Core::init(const char* fn, Json args, FenkImListenerCallback listener) {
    control_.record(fn, args);
    auto script = control_.takeScript(fn);
    if (script && script->outcome && script->outcome->errCode != 0) return 0;
    listeners_[static_cast<size_t>(Listener::Conn)] = listener;
    std::lock_guard lock(data_);
    config_ = jsonArg(args, "config");
    if (!config_.is_object()) config_ = Json::object();
    // A link to the local back end only when asked for: scripted runs stay offline.
    const char* env = std::getenv("FENK_IMCORE_LINK");
    const bool link = jsafe::flag(config_, "localLink") || (env && std::string(env) == "1");
    const std::string ws = jsafe::text(config_, "wsAddr");
    if (link && !ws.empty())
        useTransport(std::make_shared<WsTransport>(ws, jsafe::text(config_, "apiAddr")));
    else if (transport_->remote())
        useTransport(std::make_shared<NullTransport>());
    inited_ = true;
    return 1;
}

void Core::uninit(const char* fn, Json args) {
    control_.record(fn, args);
    std::lock_guard lock(data_);
    transport_->logout();
    inited_ = false;
    store_.close();
    selfID_.clear();
    loginStatus_ = kLoggedOut;
}

void Core::setter(const char* fn, Json args, FenkImListenerCallback listener) {
    control_.record(fn, args);
    static const std::map<std::string, Listener> slots = {
        {"set_user_listener", Listener::User},
        {"set_friend_listener", Listener::Friend},
        {"set_group_listener", Listener::Group},
        {"set_conversation_listener", Listener::Conversation},
        {"set_advanced_msg_listener", Listener::AdvancedMsg},
        {"set_custom_business_listener", Listener::CustomBusiness}};
    auto it = slots.find(fn);
    if (it != slots.end()) listeners_[static_cast<size_t>(it->second)] = listener;
}

void Core::upload(const char* fn, Json args, FenkImBaseCallback cb, const char* op,
                  FenkImListenerCallback progress) {
    listeners_[static_cast<size_t>(Listener::Upload)] = progress;
    async(fn, std::move(args), cb, op);
}

void Core::emit(Listener listener, int event, std::string data) {
    events_.post([this, listener, event, data = std::move(data)] {
        FenkImListenerCallback cb = listeners_[static_cast<size_t>(listener)].load();
        if (cb) cb(event, data.c_str());
    });
}

void Core::burst(Listener listener, int event, std::string data, int count, int threads) {
    FenkImListenerCallback cb = listeners_[static_cast<size_t>(listener)].load();
    if (!cb) return;
    std::lock_guard lock(heldMutex_);
    for (int t = 0; t < threads; ++t) {
        ++heldRunning_;
        held_.emplace_back([this, cb, event, data, count] {
            for (int i = 0; i < count; ++i) cb(event, data.c_str());
            --heldRunning_;
        });
    }
}

bool Core::waitIdle(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&] {
        return std::max<int>(0,
                             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - std::chrono::steady_clock::now())
                                                  .count()));
    };
    // Answers may raise events and events nothing more, so workers first.
    while (heldRunning_.load() - heldParked_.load() > 0) {
        if (left() == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return sends_.waitIdle(left()) && inbound_.waitIdle(left()) && workers_.waitIdle(left()) &&
           events_.waitIdle(left());
}

void Core::joinHeld() {
    std::vector<std::thread> held;
    {
        std::lock_guard lock(heldMutex_);
        held.swap(held_);
    }
    for (auto& t : held) t.join();
}

void Core::reset() {
    control_.reset();  // releases held answers
    joinHeld();
    transport_->logout();  // a send waiting for the link gives up now
    sends_.waitIdle(10'000);
    inbound_.waitIdle(10'000);
    workers_.waitIdle(10'000);
    events_.waitIdle(10'000);
    for (auto& l : listeners_) l = nullptr;
    std::lock_guard lock(data_);
    if (transport_->remote()) useTransport(std::make_shared<NullTransport>());
    store_.close();
    config_ = Json::object();
    inited_ = false;
    selfID_.clear();
    loginStatus_ = kLoggedOut;
}

}  // namespace fenk::imcore
