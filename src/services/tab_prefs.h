#pragma once
// The home window's tab bar arrangement: order, hidden tabs and the start
// tab. Kept on the device ("tabBar", removed while default) and mirrored to
// the back end ("/tab-prefs") so it follows the user. Tab ids are the home
// window's indexes: 0 chats, 1 contacts, 2 Me, 3 moments, 4 square, 5 Us.
#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "util/json.h"
#include "util/observable.h"

namespace fenk {

namespace tabs {
constexpr int kChats = 0, kContacts = 1, kMe = 2, kMoments = 3, kSquare = 4, kUs = 5;
}

struct TabLayout {
    std::optional<std::vector<int>> order;  // absent: the default order
    std::vector<int> hidden{tabs::kContacts};  // a set, kept in insertion order
    QString open = "chats";                   // "chats", "us", "square" or "last"

    static constexpr int kVersion = 3;

    std::vector<int> visible() const;
    bool isHidden(int tab) const;
    bool isDefault() const;
    TabLayout withOrder(std::vector<int> newOrder) const;
    TabLayout withHidden(int tab, bool hide) const;
    TabLayout withOpen(QString newOpen) const;
    // The device's preference text (version 3).
    QString encode() const;
    // The server's form: every field written out.
    Json toServer() const;

    // Unreadable text gives the default layout; older versions are migrated.
    static TabLayout parse(const std::optional<QString>& text);
    static TabLayout fromServer(const Json& map);
    static TabLayout from(const Json& object, int version);

    bool operator==(const TabLayout&) const = default;
};

namespace tab_prefs {
// 0, 5, 3, 4, 1, 2.
const std::vector<int>& defaultOrder();
// Tab name in the name table, or empty for unknown ids.
QString nameOf(int tab);
std::optional<int> idOf(const std::string& name);
// Adds the missing tabs, each right after its nearest predecessor in the default order.
std::vector<int> withAllTabs(std::vector<int> order);
int startTab(const TabLayout& layout, std::optional<int> last);
}  // namespace tab_prefs

class TabPrefs {
public:
    using Fetch = std::function<QCoro::Task<Json>()>;
    using Save = std::function<QCoro::Task<Json>(Json body)>;

    static Observable<TabLayout>& layout();

    // Reads "tabBar"; writes migrated or cleaned text back (or removes it).
    static void load();
    // Sets the layout, stores it and uploads it (not awaited). A failed upload
    // leaves the layout marked for upload at the next sync.
    static void save(const TabLayout& layout);
    // The signed-in account that later saves belong to (before its first sync).
    static void setAccount(const QString& account);
    // For account: uploads a layout this account left marked for upload;
    // otherwise the server's stored layout wins, or the device's non-default
    // one is uploaded once.
    static QCoro::Task<> sync(QString account, Fetch fetch, Save save);

    static std::optional<int> lastTab();
    static void rememberLast(int tab);

    // True while a change the current account made here has not reached the back end.
    static bool uploadPending();

    static void resetForTests();

private:
    static void keep(const TabLayout& layout);
    static QCoro::Task<> upload(Save save, TabLayout layout, QString account);
};

}  // namespace fenk
