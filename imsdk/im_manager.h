#pragma once
// The IM SDK client: the one way every feature talks to messaging. Its
// managers send typed calls over the in-process IM channel and turn the
// channel's listener events into listener calls.
//
//   auto& im = imsdk::IMManager::I();
//   co_await im.initSDK(config, {.onConnectSuccess = [] { ... }});
//   co_await im.login(userID, token);
//   ImMessage m = co_await im.messageManager().createTextMessage("hi");
//   ImMessage sent = co_await im.messageManager().sendMessage(m, peerID, "");
//   auto list = co_await im.conversationManager().getAllConversationList();
//
// Failures throw ImError (im_error.h).
#include "imsdk/conversation_manager.h"
#include "imsdk/friendship_manager.h"
#include "imsdk/group_manager.h"
#include "imsdk/message_manager.h"
#include "imsdk/user_manager.h"

#include <memory>
#include <optional>

namespace fenk::imsdk {

// The core's start configuration; entries left unset are not sent.
struct ImSdkConfig {
    int platformID = 3;
    std::string apiAddr;
    std::string wsAddr;
    std::string dataDir;
    std::string logFilePath;
    int logLevel = 3;
    bool isCompression = false;
    bool isNeedEncryption = false;
    bool isLogStandardOutput = false;
    std::string systemType = "qt-desktop";
};

class IMManager : public ManagerBase {
public:
    // The process's client on the app's default messenger.
    static IMManager& I();
    // A client on the given messenger (tests).
    explicit IMManager(BinaryMessenger* messenger);
    ~IMManager();

    ConversationManager& conversationManager() { return *conversation_; }
    MessageManager& messageManager() { return *message_; }
    FriendshipManager& friendshipManager() { return *friendship_; }
    GroupManager& groupManager() { return *group_; }
    UserManager& userManager() { return *user_; }

    // True when the core started (also when it had started before).
    QCoro::Task<bool> initSDK(const ImSdkConfig& config, OnConnectListener listener = {});
    QCoro::Task<> unInitSDK();
    // Logs in, then reads the user's own record.
    QCoro::Task<ImUser> login(const std::string& userID, const std::string& token);
    QCoro::Task<> logout();
    // The core's login status (2 and 3: logged in or logging in).
    QCoro::Task<int64_t> getLoginStatus();
    // The core's reply text for the upload (its URL record).
    QCoro::Task<std::string> uploadFile(const std::string& id, const std::string& filePath,
                                        const std::string& name,
                                        const std::string& contentType = {});
    QCoro::Task<> setAppBackgroundStatus(bool isBackground);
    QCoro::Task<> networkStatusChanged();
    QCoro::Task<> logs(int logLevel, const std::string& file, int line, const std::string& msgs,
                       const std::string& err, const std::string& keyAndValue);
    QCoro::Task<> updateFcmToken(const std::string& fcmToken, int64_t expireTime);

    const std::optional<ImUser>& loginUser() const { return loginUser_; }

private:
    explicit IMManager(std::unique_ptr<ImChannelClient> channel);
    QCoro::Task<ImUser> loginThenSelf(Value args);
    void onConnect(const std::string& type, const Value& args);

    std::unique_ptr<ImChannelClient> channel_;
    std::unique_ptr<ConversationManager> conversation_;
    std::unique_ptr<MessageManager> message_;
    std::unique_ptr<FriendshipManager> friendship_;
    std::unique_ptr<GroupManager> group_;
    std::unique_ptr<UserManager> user_;
    OnConnectListener connect_;
    std::optional<ImUser> loginUser_;
};

}  // namespace fenk::imsdk
