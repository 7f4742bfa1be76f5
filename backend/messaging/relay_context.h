#pragma once
// What the relay's parts share: the accounts, the IM conversations, the saved
// data and a way to push a frame to every link of a user.
#include "backend/accounts/account_service.h"
#include "backend/messaging/im_service.h"
#include "backend/messaging/relay_json.h"

#include <QSet>

#include <functional>

namespace fenk::backend {

struct RelayContext {
    RelayContext(AccountService& a, ImService& i) : accounts(a), im(i) {}

    AccountService& accounts;
    ImService& im;
    Json* data = nullptr;
    std::function<void(const QString& userID, const Json& frame)> push;
    // Told after users left a group (removed, quit) or it was dismissed.
    std::function<void(const QString& groupID, const QSet<QString>& users)> membersGone;

    // A user's public record {"userID", "nickname", "faceURL", "ex"}; null when unknown.
    Json profile(const QString& userID) const;
    bool known(const QString& userID) const { return accounts.byUserID(userID) != nullptr; }
    // Makes every member of data the relay keeps, once at load: adding one
    // later would move the others while a caller walks them.
    void prepare();
    // data[key], made an object (or array) when absent or of another kind.
    Json& object(const char* key);
    Json& array(const char* key);
};

// Reply codes of the IM server.
namespace relay_code {
enum : int {
    kMalformed = 1001,
    kNoToken = 1501,
    kWrongUser = 1502,
    kNotMember = 1503,
    kNotFound = 1504,
    kNoRight = 1505,      // needs the owner or an admin
    kBlacklisted = 1506,  // the other user has blacklisted the caller
    kMuted = 1507,        // the group or the member is muted
};
}  // namespace relay_code

// ids of a JSON list of texts (others skipped).
QStringList relayIDs(const Json& frame, const char* key);

}  // namespace fenk::backend
