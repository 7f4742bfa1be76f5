/*
 * Builds the IM client and runs its session: start, login, logout and connection events. One
 * ImChannelClient is shared by this class and the five feature managers, so all their calls leave
 * through the same channel. Connection events return through the "connectListener" router to
 * onConnect and from there to the listener given to initSDK. loginUser_ follows the session: set
 * once a login has fully succeeded, cleared when logout begins.
 */
#include "imsdk/im_manager.h"

namespace fenk::imsdk {

IMManager& IMManager::I() {
    // The first call builds the client, and C++ runs this initialization once even when threads
    // race for it. The object is never deleted, so no destructor runs at exit.
    static IMManager* instance = new IMManager(&BinaryMessenger::I());  // lives for the process
    return *instance;
}

// Creates the channel before delegating, because ManagerBase needs a reference to it before any
// member of this class exists.
IMManager::IMManager(BinaryMessenger* messenger)
    : IMManager(std::make_unique<ImChannelClient>(messenger)) {}

// The base is initialized first, while the parameter still owns the channel. Moving the pointer
// into channel_ changes the owner but not the object's address, so the base's reference stays
// valid. The managers read *channel_, so channel_ must remain declared before them.
IMManager::IMManager(std::unique_ptr<ImChannelClient> channel)
    : ManagerBase(*channel, "imManager"),
      channel_(std::move(channel)),
      conversation_(std::make_unique<ConversationManager>(*channel_)),
      message_(std::make_unique<MessageManager>(*channel_)),
      friendship_(std::make_unique<FriendshipManager>(*channel_)),
      group_(std::make_unique<GroupManager>(*channel_)),
      user_(std::make_unique<UserManager>(*channel_)) {
    // Capturing a bare this works because the router is stored in the channel, which this object
    // owns.
    channel_->setRouter("connectListener", [this](const std::string& type, const Value& args) {
        onConnect(type, args);
    });
}

// Members go in reverse order of declaration, so the managers are destroyed before the channel
// they refer to.
IMManager::~IMManager() = default;

// A type that matches no name, or whose callback is unset, passes through without effect.
void IMManager::onConnect(const std::string& type, const Value& args) {
    const auto& l = connect_;
    if (type == "onConnecting" && l.onConnecting) l.onConnecting();
    if (type == "onConnectSuccess" && l.onConnectSuccess) l.onConnectSuccess();
    if (type == "onConnectFailed" && l.onConnectFailed)
        l.onConnectFailed(args["errCode"].toInt64(), args["errMsg"].toString());
    if (type == "onKickedOffline" && l.onKickedOffline) l.onKickedOffline();
    if (type == "onUserTokenExpired" && l.onUserTokenExpired) l.onUserTokenExpired();
    if (type == "onUserTokenInvalid" && l.onUserTokenInvalid)
        l.onUserTokenInvalid(args["data"].toString());
}

QCoro::Task<bool> IMManager::initSDK(const ImSdkConfig& config, OnConnectListener listener) {
    // Stored before the call goes out, so events raised while the core starts already find it.
    // Calling initSDK again without a listener clears the earlier callbacks.
    connect_ = std::move(listener);
    Value args = Value::map({{"platformID", config.platformID},
                             {"apiAddr", config.apiAddr},
                             {"wsAddr", config.wsAddr},
                             {"dataDir", config.dataDir},
                             {"logFilePath", config.logFilePath},
                             {"logLevel", config.logLevel},
                             {"isCompression", config.isCompression},
                             {"isNeedEncryption", config.isNeedEncryption},
                             {"isLogStandardOutput", config.isLogStandardOutput},
                             {"systemType", config.systemType}});
    auto pending = call("initSDK", std::move(args));
    const Value result = co_await std::move(pending);
    co_return result.toBool();
}

QCoro::Task<> IMManager::unInitSDK() {
    return run("unInitSDK");
}

// The order matters: the user's own record is read only after login has succeeded. If either step
// throws, loginUser_ keeps its previous value; a failed read after a good login therefore reaches
// the caller as a failure too.
QCoro::Task<ImUser> IMManager::loginThenSelf(Value args) {
    auto login = run("login", std::move(args));
    co_await std::move(login);
    auto self_info = user_->getSelfUserInfo();
    ImUser self = co_await std::move(self_info);
    loginUser_ = self;
    co_return self;
}

// Not a coroutine itself: it builds the map while both references are valid and passes it on by
// value.
QCoro::Task<ImUser> IMManager::login(const std::string& userID, const std::string& token) {
    return loginThenSelf(Value::map({{"userID", userID}, {"token", token}}));
}

QCoro::Task<> IMManager::logout() {
    // Cleared before the call is sent, so loginUser() is empty even if the core's logout fails.
    loginUser_.reset();
    return run("logout");
}

QCoro::Task<int64_t> IMManager::getLoginStatus() {
    auto pending = call("getLoginStatus");
    const Value result = co_await std::move(pending);
    co_return result.toInt64();
}

QCoro::Task<std::string> IMManager::uploadFile(const std::string& id, const std::string& filePath,
                                               const std::string& name,
                                               const std::string& contentType) {
    return text(
        "uploadFile",
        Value::map(
            {{"id", id}, {"filePath", filePath}, {"name", name}, {"contentType", contentType}}));
}

// The state is not remembered here, so the application has to report every change.
QCoro::Task<> IMManager::setAppBackgroundStatus(bool isBackground) {
    return run("setAppBackgroundStatus", Value::map({{"isBackground", isBackground}}));
}

// Signals only that something changed; no new network state is sent along.
QCoro::Task<> IMManager::networkStatusChanged() {
    return run("networkStatusChanged");
}

QCoro::Task<> IMManager::logs(int logLevel, const std::string& file, int line,
                              const std::string& msgs, const std::string& err,
                              const std::string& keyAndValue) {
    return run("logs", Value::map({{"logLevel", logLevel},
                                   {"file", file},
                                   {"line", line},
                                   {"msgs", msgs},
                                   {"err", err},
                                   {"keyAndValue", keyAndValue}}));
}

// expireTime is forwarded without conversion, so the caller must supply it in the unit the core
// expects.
QCoro::Task<> IMManager::updateFcmToken(const std::string& fcmToken, int64_t expireTime) {
    return run("updateFcmToken", Value::map({{"fcmToken", fcmToken}, {"expireTime", expireTime}}));
}

}  // namespace fenk::imsdk
