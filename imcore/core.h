#pragma once
// The stand-in core: receives every exported C call, records it, applies what
// tests scripted, runs the function's behaviour against the local store on the
// core's own threads and answers through the caller's callback. Listener
// events leave from one event thread, in order.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imcore/control_state.h"
#include "imcore/core_types.h"
#include "imcore/store.h"
#include "imcore/transport.h"
#include "imcore/work_queue.h"

namespace fenk::imcore {

// Login states as get_login_status reports them.
enum LoginStatus : long long { kLoggedOut = 1, kLogging = 2, kLogged = 3 };

class Core {
public:
    // A function's behaviour; runs with the data lock held.
    using Handler = std::function<Outcome(Core& core, const Json& args)>;

    static Core& I();
    ~Core();

    // Behaviours register themselves from their own files.
    static void addHandler(const std::string& function, Handler handler);
    // A function's behaviour while linked to a server; replaces the local one then.
    static void addLinkedHandler(const std::string& function, Handler handler);
    // The local behaviour of fn, from inside another handler (data lock held).
    Outcome runLocal(const std::string& fn, const Json& args);
    // Where the send being answered on this thread reports its progress
    // (0..100); empty outside a send. Valid until the send's handler returns.
    static std::function<void(int)> sendProgress();

    // Entry points, one per shape of C function.
    void async(const char* fn, Json args, FenkImBaseCallback cb, const char* op);
    void send(const char* fn, Json args, FenkImSendCallback cb, const char* op);
    char* sync(const char* fn, Json args);
    long long syncInt(const char* fn, Json args);
    unsigned char init(const char* fn, Json args, FenkImListenerCallback listener);
    void uninit(const char* fn, Json args);
    void setter(const char* fn, Json args, FenkImListenerCallback listener);
    void upload(const char* fn, Json args, FenkImBaseCallback cb, const char* op,
                FenkImListenerCallback progress);

    // Starts threads that each call the listener count times directly (stress tests).
    void burst(Listener listener, int event, std::string data, int count, int threads);
    // Queues one listener event on the event thread (dropped when no listener is set).
    void emit(Listener listener, int event, std::string data);
    void emitJson(Listener listener, int event, const Json& data) {
        emit(listener, event, data.dump());
    }

    // State that behaviours use, under dataLock().
    std::mutex& dataLock() { return data_; }
    Store& store() { return store_; }
    Transport& transport() { return *transport_; }
    // The transport, kept alive for work done without the data lock.
    std::shared_ptr<Transport> link() { return transport_; }
    // Runs f with the data lock released (from inside a handler only: it
    // waits for the network, and other calls may change the store meanwhile).
    template <typename F>
    auto unlocked(F&& f) {
        data_.unlock();
        struct Relock {
            std::mutex& m;
            ~Relock() { m.lock(); }
        } relock{data_};
        return f();
    }
    const Json& config() const { return config_; }
    bool inited() const { return inited_; }
    const std::string& selfID() const { return selfID_; }
    void setSession(std::string selfID, long long status);
    long long loginStatus() const { return loginStatus_.load(); }

    // While a catch-up files a page of messages, the total unread is told
    // once at the page's end, not after each message: counting it reads every
    // conversation, and a new device's first sync brings thousands of pages.
    bool unreadDeferred() const { return deferUnread_; }
    void noteUnreadChanged() { unreadDue_ = true; }

    ControlState& control() { return control_; }
    // Runs fn's behaviour now (with the data lock), as the core's threads do.
    Outcome runHandler(const std::string& fn, const Json& args);
    // True when no call is being answered and no event waits, within timeoutMs.
    // An answer parked on a test's hold counts as idle: it moves only when
    // the test releases it, so waiting for it only burns the time-out.
    bool waitIdle(int timeoutMs);
    // Forgets scripts, calls, listeners and the session; releases held answers.
    void reset();

private:
    Core();
    // The next script of fn; a held one notes the releases seen so far.
    std::optional<Script> takeScript(const std::string& fn);
    // Applies a script's hold and delay; false when the answer is to be skipped.
    bool prepare(const std::string& fn, const std::optional<Script>& script);
    void dispatch(std::function<void()> job, const std::optional<Script>& script);
    void dispatchTo(WorkQueue& queue, std::function<void()> job,
                    const std::optional<Script>& script);
    void joinHeld();
    // Installs a transport (null unless the configuration asks for the local back end).
    void useTransport(std::shared_ptr<Transport> transport);
    // A frame the server pushed, on the inbound strand.
    void onPushed(const Json& frame);
    // The link came back (or up for the first time): fetch what was missed.
    // again: a retry of a catch-up that failed on a link that stayed up.
    void catchUp(bool first, bool again = false);
    // Watches of users' presence, made again on a new link.
    void resubscribe(Transport& link);

    ControlState control_;
    // Set when the process ends: a catch-up still running stops at the next
    // message instead of holding the exit until the whole sync is filed.
    std::atomic<bool> closing_{false};
    // The wait before a failed catch-up is tried again on the same link.
    static constexpr int kFirstCatchUpRetryMs = 250;
    static constexpr int kMaxCatchUpRetryMs = 30'000;
    std::atomic<int> catchUpRetryMs_{kFirstCatchUpRetryMs};
    bool deferUnread_ = false;  // under data_, like unreadDue_
    bool unreadDue_ = false;
    std::mutex data_;
    Store store_;
    std::shared_ptr<Transport> transport_;
    Json config_ = Json::object();
    bool inited_ = false;
    std::string selfID_;
    std::atomic<long long> loginStatus_{kLoggedOut};
    std::atomic<FenkImListenerCallback> listeners_[static_cast<size_t>(Listener::Count)] = {};
    std::mutex heldMutex_;
    std::vector<std::thread> held_;
    std::atomic<int> heldRunning_{0};
    std::atomic<int> heldParked_{0};  // held answers waiting for their release
    WorkQueue events_{1};
    WorkQueue workers_{4};
    // Sends leave in call order, one at a time; pushes are applied in arrival order.
    WorkQueue sends_{1};
    WorkQueue inbound_{1};
};

// Reads a text argument; null or absent give the empty text.
std::string textArg(const Json& args, const char* key);
// Reads a JSON-text argument as JSON; null when absent, empty or malformed.
Json jsonArg(const Json& args, const char* key);
// Reads a JSON-text list argument (of IDs); an empty list unless it is a list.
Json idsOf(const Json& args, const char* key);
int64_t intArg(const Json& args, const char* key);

}  // namespace fenk::imcore
