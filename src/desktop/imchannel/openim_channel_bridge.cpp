/*
 * Routes each client call by a "manager.method" key: a few keys are answered here, the rest go to
 * dispatchGenerated. Events travel the other way, from a native listener slot through onEvent and
 * translateListenerEvent to deliver_. Slots are created once per listener and kept in listeners_,
 * since the native side has a limited number of them. Slots and progress callbacks reach the
 * bridge only through a weak pointer to self_, so a late event after destruction is dropped.
 */
#include "desktop/imchannel/openim_channel_bridge.h"

#include "desktop/uncaught.h"
#include "imsdk/value_json.h"

#include <QDebug>

namespace fenk::imchannel {

using imsdk::JsonEncodeError;
using imsdk::textForm;
using imsdk::valueToJson;

OpenIMChannelBridge::OpenIMChannelBridge(OpenIMNative& native, Deliver deliver)
    : native_(native),
      deliver_(std::move(deliver)),
      self_(std::make_shared<OpenIMChannelBridge*>(this)) {}

// A handler that has already locked the weak pointer keeps the shared cell alive, so the cell is
// cleared too; handlers test both.
OpenIMChannelBridge::~OpenIMChannelBridge() {
    *self_ = nullptr;
}

QCoro::Task<Value> OpenIMChannelBridge::handle(MethodCall call) {
    // A call without arguments is treated as one with an empty map; any other non-map is refused
    // below.
    Value args = call.arguments.isNull() ? Value(Value::Map{}) : std::move(call.arguments);
    if (!args.isMap())
        throw std::invalid_argument(std::string("arguments of ") + call.method +
                                    " must be a map, not " + typeName(args.type()));
    const Value* managerValue = args.find("ManagerName");
    const std::string manager = managerValue ? textForm(*managerValue) : std::string();
    // ManagerName "imManager" with method "initSDK" gives "imManager.initSDK". Without a
    // ManagerName the key starts with a dot, matches no branch below and goes to dispatch.
    const std::string key = manager + "." + call.method;

    if (key == "imManager.initSDK") co_return initSDK(args);
    if (key == "imManager.unInitSDK") {
        unInitSDK();
        co_return Value();
    }
    if (key == "imManager.uploadFile") {
        // uploadFile takes args by reference; the map lives in this coroutine's frame, which lasts
        // until the upload has been awaited.
        auto upload = uploadFile(args);
        co_return co_await std::move(upload);
    }
    if (key == "userManager.setUserListener") {
        listen("user", &OpenIMBindings::set_user_listener, ListenerKind::User);
        co_return Value();
    }
    if (key == "friendshipManager.setFriendListener") {
        listen("friend", &OpenIMBindings::set_friend_listener, ListenerKind::Friend);
        co_return Value();
    }
    if (key == "groupManager.setGroupListener") {
        listen("group", &OpenIMBindings::set_group_listener, ListenerKind::Group);
        co_return Value();
    }
    if (key == "conversationManager.setConversationListener") {
        listen("conversation", &OpenIMBindings::set_conversation_listener,
               ListenerKind::Conversation);
        co_return Value();
    }
    if (key == "messageManager.setAdvancedMsgListener") {
        const Value* id = args.find("id");
        // Set before listen() so that the first event already carries it. A repeated call still
        // changes the id, although listen() then does nothing, because onEvent reads the member
        // for each event.
        advancedMsgListenerId_ = id ? textForm(*id) : std::string();
        listen("advancedMsg", &OpenIMBindings::set_advanced_msg_listener,
               ListenerKind::AdvancedMsg);
        co_return Value();
    }
    if (key == "messageManager.setCustomBusinessListener") {
        listen("customBusiness", &OpenIMBindings::set_custom_business_listener,
               ListenerKind::CustomBusiness);
        co_return Value();
    }
    // Answered with a null value; the core is not called.
    if (key == "messageManager.setAppBadge") co_return Value();
    auto pending = dispatch(manager, call.method, std::move(args));
    co_return co_await std::move(pending);
}

QCoro::Task<Value> OpenIMChannelBridge::dispatch(std::string manager, std::string method,
                                                 Value args) {
    ProgressFn progress;
    if (method == "sendMessage" || method == "sendMessageNotOss") {
        // Reads the message's id when each report arrives, from the call's own copy.
        auto message = std::make_shared<Value>(args["message"]);
        // A report can arrive after the bridge is gone, so the callback holds a weak pointer
        // instead of this.
        std::weak_ptr<OpenIMChannelBridge*> self = self_;
        progress = [self, message](int64_t value) {
            const auto bridge = self.lock();
            if (!bridge || !*bridge) return;
            const Value* id = message->find("clientMsgID");
            (*bridge)->deliverEvent(sendProgressEvent(id ? *id : Value(), value));
        };
    }
    // An empty result means the dispatcher has no entry for this manager and method.
    auto pending = dispatchGenerated(native_, manager, method, args, progress);
    if (!pending)
        throw UnsupportedMethod("OpenIM desktop: " + manager + "." + method + " is not supported");
    co_return co_await std::move(*pending);
}

Value OpenIMChannelBridge::initSDK(const Value& args) {
    // Repeated calls succeed without starting the core again; the new arguments are ignored.
    if (inited_) return true;
    // The slot is made once and reused when init failed or the core was stopped in between. If
    // slotFor throws, the entry stays null and the next call tries again.
    auto& conn = listeners_["conn"];
    if (!conn) conn = slotFor(ListenerKind::Conn);
    const Value* opArg = args.find("operationID");
    const std::string op = opArg && !opArg->isNull() ? textForm(*opArg) : "init";
    const std::string config = valueToJson(withoutManager(args)).dump();
    Arena arena;
    // The core reports success as nonzero. After a failure inited_ stays false, so the client may
    // call again.
    inited_ = native_.bindings().init_sdk(conn, arena.str(op), arena.str(config)) != 0;
    return inited_;
}

// listeners_ is left alone, so a later initSDK hands the core the same connection slot.
void OpenIMChannelBridge::unInitSDK() {
    Arena arena;
    native_.bindings().un_init_sdk(arena.str(std::string("uninit")));
    inited_ = false;
}

QCoro::Task<Value> OpenIMChannelBridge::uploadFile(const Value& args) {
    // Upload progress reaches no one; the reply comes through the base callback.
    if (!uploadListener_) uploadListener_ = native_.listener([](int64_t, const QString&) {});
    const std::string request = valueToJson(withoutManager(args)).dump();
    OpenIMBindings& core = native_.bindings();
    const ListenerCallback progress = uploadListener_;
    // Named, not a temporary inside the co_await expression: GCC 12 destroys
    // such temporaries twice.
    OpenIMNative::AsyncInvoke invoke = [&core, request, progress](BaseCallback cb, const char* op,
                                                                  Arena& arena) {
        // The arena keeps the request text alive only until the core function returns.
        core.upload_file(cb, op, arena.str(request), progress);
    };
    auto pending = native_.call(std::move(invoke));
    std::string data = co_await std::move(pending);
    co_return Value(std::move(data));
}

void OpenIMChannelBridge::listen(const std::string& key, Setter setter, ListenerKind kind) {
    // The first registration wins: a repeated call takes no new slot and does not reach the core.
    if (listeners_.count(key)) return;
    const ListenerCallback slot = slotFor(kind);
    listeners_[key] = slot;
    (native_.bindings().*setter)(slot);
}

// The kind is captured along with the weak pointer, so one onEvent can serve all slots.
ListenerCallback OpenIMChannelBridge::slotFor(ListenerKind kind) {
    std::weak_ptr<OpenIMChannelBridge*> self = self_;
    return native_.listener([self, kind](int64_t code, const QString& data) {
        const auto bridge = self.lock();
        if (bridge && *bridge) (*bridge)->onEvent(kind, code, data);
    });
}

// Only ListenerEventError is handled here. Other exceptions pass to the port handler made in
// OpenIMNative::listener, which logs them.
void OpenIMChannelBridge::onEvent(ListenerKind kind, int64_t code, const QString& data) {
    try {
        const auto event =
            translateListenerEvent(kind, code, data.toStdString(), advancedMsgListenerId_);
        if (event) deliverEvent(*event);
    } catch (const ListenerEventError& e) {
        // Not delivered; reported like any other uncaught error of the app.
        uncaught::report(QStringLiteral("%1 event %2: %3")
                             .arg(QString::fromUtf8(eventCallName(kind)))
                             .arg(code)
                             .arg(QString::fromUtf8(e.what())),
                         QString());
    }
}

void OpenIMChannelBridge::deliverEvent(const ListenerEvent& event) {
    // Calling an empty std::function would throw, so without a deliver function events are
    // dropped.
    if (deliver_) deliver_(event.callName, event.arguments());
}

}  // namespace fenk::imchannel
