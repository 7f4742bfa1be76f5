/*
 * Holds the current tab layout in one observable, stores it as JSON text in the preferences and
 * mirrors it to the back end through callbacks passed to sync. Stored text and server objects both
 * go through TabLayout::from, which drops unknown names, migrates old versions and completes the
 * order. A local save updates the observable and the preference, bumps a change counter and marks
 * the account; uploading starts only once sync has supplied a save action. The mark survives a
 * failed upload, and the counter lets a waiting coroutine notice a newer change.
 */
#include "services/tab_prefs.h"

#include <algorithm>

#include "util/detach.h"
#include "services/preferences.h"

namespace fenk {
namespace {

constexpr char kTabBarKey[] = "tabBar";
constexpr char kLastKey[] = "tabLast";
// The account whose change the back end has not taken yet. The layout is
// device-wide but the server copy is per account, so the mark names whose
// server copy it belongs to.
constexpr char kUploadKey[] = "tabBar.upload";

struct NamedTab {
    int id;
    const char* name;
};
constexpr NamedTab kNames[] = {{tabs::kChats, "chats"},
                               {tabs::kUs, "us"},
                               {tabs::kMoments, "moments"},
                               {tabs::kSquare, "square"},
                               {tabs::kContacts, "contacts"},
                               {tabs::kMe, "settings"}};

bool holds(const std::vector<int>& list, int tab) {
    return std::find(list.begin(), list.end(), tab) != list.end();
}

// Ids of a list of names: unknown names and non-texts dropped, repeats too.
std::vector<int> idsOf(const Json& list) {
    std::vector<int> out;
    for (const auto& item : list) {
        if (!item.is_string()) continue;
        auto id = tab_prefs::idOf(item.get<std::string>());
        if (id && !holds(out, *id)) out.push_back(*id);
    }
    return out;
}

Json namesOf(const std::vector<int>& ids) {
    Json out = Json::array();
    for (int id : ids) out.push_back(sstr(tab_prefs::nameOf(id)));
    return out;
}

// Moves tab to just after the first chats tab (to the front without one).
void placeAfterChats(std::vector<int>& order, int tab) {
    // Erasing first means a tab already in the list is moved, not doubled: {1, 0, 2} with tab 4
    // gives {1, 0, 4, 2}.
    std::erase(order, tab);
    auto chats = std::find(order.begin(), order.end(), tabs::kChats);
    order.insert(chats == order.end() ? order.begin() : chats + 1, tab);
}

// One state for the whole process, shared by save, upload and sync. Coroutines read it again after
// a wait, since another call may have changed it meanwhile.
struct SyncState {
    TabPrefs::Save save;
    QString account;      // the signed-in account the save action writes to
    quint64 changes = 0;  // bumped by every local save
};
SyncState& syncState() {
    static SyncState state;
    return state;
}

// The account named by the mark; "" when there is none (or an old, unnamed one).
QString markedAccount() {
    const auto raw = Preferences::I().raw(kUploadKey);
    return raw && raw->is_string() ? qstr(raw->get<std::string>()) : QString();
}

// An empty account clears the mark.
void markUpload(const QString& account) {
    if (account.isEmpty())
        Preferences::I().remove(kUploadKey);
    else
        Preferences::I().setString(kUploadKey, account);
}

}  // namespace

namespace tab_prefs {

const std::vector<int>& defaultOrder() {
    // The friends' timeline is a tab like the others: without an entry here
    // nothing in the app would lead to it.
    static const std::vector<int> order = {tabs::kChats, tabs::kUs, tabs::kMoments, tabs::kSquare,
                                           tabs::kContacts, tabs::kMe};
    return order;
}

QString nameOf(int tab) {
    for (const auto& n : kNames)
        if (n.id == tab) return QString::fromLatin1(n.name);
    return {};
}

std::optional<int> idOf(const std::string& name) {
    for (const auto& n : kNames)
        if (name == n.name) return n.id;
    return std::nullopt;
}

std::vector<int> withAllTabs(std::vector<int> order) {
    const auto& defaults = defaultOrder();
    // Going through the defaults front to back means earlier missing tabs are already in place
    // when a later one looks for its predecessor. {2, 0} becomes {2, 0, 5, 3, 4, 1}.
    for (size_t i = 0; i < defaults.size(); ++i) {
        const int tab = defaults[i];
        if (holds(order, tab)) continue;
        auto at = order.begin();
        // The test runs before the decrement, so the unsigned index never wraps into use. For i =
        // 0 the loop is skipped and the tab goes to the front.
        for (size_t j = i; j-- > 0;) {
            auto found = std::find(order.begin(), order.end(), defaults[j]);
            if (found != order.end()) {
                at = found + 1;
                break;
            }
        }
        order.insert(at, tab);
    }
    return order;
}

int startTab(const TabLayout& layout, std::optional<int> last) {
    int tab = tabs::kChats;
    if (layout.open == "us")
        tab = tabs::kUs;
    else if (layout.open == "square")
        tab = tabs::kSquare;
    else if (layout.open == "last")
        tab = last.value_or(tabs::kChats);
    // The remembered tab is read from preferences unchecked, so an unknown id or a tab hidden
    // since then ends up at chats.
    if (!holds(defaultOrder(), tab) || layout.isHidden(tab)) return tabs::kChats;
    return tab;
}

}  // namespace tab_prefs

std::vector<int> TabLayout::visible() const {
    std::vector<int> out;
    for (int tab : order.value_or(tab_prefs::defaultOrder()))
        if (!isHidden(tab)) out.push_back(tab);
    return out;
}

bool TabLayout::isHidden(int tab) const { return holds(hidden, tab); }

bool TabLayout::isDefault() const {
    // An order that is set counts as not default even when it equals the default one.
    return !order && hidden.size() == 1 && hidden.front() == tabs::kContacts && open == "chats";
}

TabLayout TabLayout::withOrder(std::vector<int> newOrder) const {
    TabLayout copy = *this;
    copy.order = std::move(newOrder);
    return copy;
}

TabLayout TabLayout::withHidden(int tab, bool hide) const {
    TabLayout copy = *this;
    if (tab == tabs::kChats || tab == tabs::kMe) return copy;  // never hidden
    // Erasing before the push keeps hidden free of repeats; hiding a hidden tab again just moves
    // it to the end.
    std::erase(copy.hidden, tab);
    if (hide) copy.hidden.push_back(tab);
    return copy;
}

TabLayout TabLayout::withOpen(QString newOpen) const {
    TabLayout copy = *this;
    copy.open = std::move(newOpen);
    return copy;
}

QString TabLayout::encode() const {
    Json j = Json::object();
    j["v"] = kVersion;
    // The key is left out while no order is set, so parsing the text again keeps following
    // defaultOrder().
    if (order) j["order"] = namesOf(*order);
    j["hidden"] = namesOf(hidden);
    j["open"] = sstr(open);
    return qstr(j.dump());
}

Json TabLayout::toServer() const {
    const std::vector<int> shown = order.value_or(tab_prefs::defaultOrder());
    // Hidden tabs are listed in bar order, not insertion order: hidden {1, 5} with the default
    // order gives "us", "contacts". A hidden tab missing from the order is left out.
    std::vector<int> hiddenInOrder;
    for (int tab : shown)
        if (isHidden(tab)) hiddenInOrder.push_back(tab);
    Json j = Json::object();
    j["order"] = namesOf(shown);
    j["hidden"] = namesOf(hiddenInOrder);
    j["open"] = sstr(open);
    return j;
}

TabLayout TabLayout::parse(const std::optional<QString>& text) {
    if (!text) return {};
    // With exceptions turned off, bad text yields a discarded value instead of a throw.
    Json j = Json::parse(text->toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return {};
    const auto v = j.find("v");
    // A missing or non-integer "v" counts as version 1, which gets every migration step.
    const int version = v != j.end() && v->is_number_integer() ? v->get<int>() : 1;
    return from(j, version);
}

// toServer writes no version, so the server's object is read as current and never migrated.
TabLayout TabLayout::fromServer(const Json& map) { return from(map, kVersion); }

TabLayout TabLayout::from(const Json& object, int version) {
    TabLayout out;
    const auto orderIt = object.find("order");
    if (orderIt != object.end() && orderIt->is_array()) {
        auto ids = idsOf(*orderIt);
        // A list with no known name is treated as absent, which leaves the default order in force.
        if (!ids.empty()) out.order = std::move(ids);
    }
    const auto hiddenIt = object.find("hidden");
    if (hiddenIt != object.end() && hiddenIt->is_array()) {
        // An empty array hides nothing, whereas a missing key keeps the default of hidden
        // contacts.
        out.hidden = idsOf(*hiddenIt);
        std::erase(out.hidden, tabs::kChats);
        std::erase(out.hidden, tabs::kMe);
    }
    // Square goes in before Us because each lands right after chats, so the later one ends up
    // first. Version 1 {0, 1, 2} becomes {0, 4, 1, 2}, then {0, 5, 4, 1, 2}; contacts is hidden as
    // well.
    if (version < 3) {
        if (out.order && version < 2) placeAfterChats(*out.order, tabs::kSquare);
        if (out.order) placeAfterChats(*out.order, tabs::kUs);
        if (!out.isHidden(tabs::kContacts)) out.hidden.push_back(tabs::kContacts);
    }
    const auto openIt = object.find("open");
    out.open = "chats";
    if (openIt != object.end() && openIt->is_string()) {
        const QString open = qstr(openIt->get<std::string>());
        if (open == "chats" || open == "us" || open == "square" || open == "last") out.open = open;
    }
    // Runs after the migration, so it adds only what is still missing. The example above gains
    // moments after Us and ends as {0, 5, 3, 4, 1, 2}.
    if (out.order) out.order = tab_prefs::withAllTabs(std::move(*out.order));
    return out;
}

Observable<TabLayout>& TabPrefs::layout() {
    static Observable<TabLayout> current{TabLayout{}};
    return current;
}

void TabPrefs::keep(const TabLayout& l) {
    if (l.isDefault())
        Preferences::I().remove(kTabBarKey);
    else
        Preferences::I().setString(kTabBarKey, l.encode());
}

void TabPrefs::load() {
    Preferences& prefs = Preferences::I();
    std::optional<QString> stored;
    if (auto raw = prefs.raw(kTabBarKey)) stored = raw->is_string() ? qstr(raw->get<std::string>()) : QString();
    const TabLayout parsed = TabLayout::parse(stored);
    layout().set(parsed);
    // Writing the cleaned text back means a migration is done once; otherwise a contacts tab the
    // user later shows could not be told from old data.
    if (stored && *stored != parsed.encode()) keep(parsed);
}

void TabPrefs::save(const TabLayout& l) {
    layout().set(l);
    keep(l);
    SyncState& s = syncState();
    // The counter and the mark are set before the upload starts: upload takes its snapshot of the
    // counter at once, and a failure must find the mark in place.
    ++s.changes;
    markUpload(s.account);
    if (s.save) fenk::detach(upload(s.save, l, s.account), "tab_prefs upload");
}

// The arguments are taken by value because the coroutine goes on after save has returned.
QCoro::Task<> TabPrefs::upload(Save save, TabLayout l, QString account) {
    // With two quick saves, the first upload holds 1 while the counter is at 2, so it leaves the
    // mark for the second to clear. An exception skips the clearing too, and the next sync for
    // that account tries again.
    const quint64 changes = syncState().changes;
    try {
        QCoro::Task<Json> sent = save(l.toServer());
        co_await std::move(sent);
        // A newer change is on its way and keeps the mark.
        if (syncState().changes == changes && markedAccount() == account) markUpload({});
    } catch (...) {
    }
}

void TabPrefs::setAccount(const QString& account) { syncState().account = account; }

QCoro::Task<> TabPrefs::sync(QString account, Fetch fetch, Save save) {
    SyncState& s = syncState();
    s.save = save;
    s.account = account;
    const QString marked = markedAccount();
    // A layout waiting for upload beats the server's copy, so nothing is fetched here; fetching
    // first would overwrite the user's change.
    if (!account.isEmpty() && marked == account) {
        QCoro::Task<> sent = upload(save, layout().get(), account);
        co_await std::move(sent);
        co_return;
    }
    // A change another account made is not this account's to upload: its
    // server copy wins as for any sync.
    if (Preferences::I().contains(kUploadKey)) markUpload({});
    const quint64 changes = s.changes;
    try {
        QCoro::Task<Json> asked = fetch();
        Json reply = co_await std::move(asked);
        // A change made while we waited is newer than the server's copy.
        if (syncState().changes != changes) co_return;
        const auto prefs = reply.is_object() ? reply.find("prefs") : reply.end();
        if (reply.is_object() && prefs != reply.end() && prefs->is_object()) {
            // Uses set and keep instead of save, which would count as a local change and send the
            // server's own copy back.
            const TabLayout served = TabLayout::fromServer(*prefs);
            layout().set(served);
            keep(served);
        } else if (!layout().get().isDefault()) {
            // Reached when the server has no layout for this account. A failure leaves no mark,
            // but the next sync comes here again if the server still has none.
            QCoro::Task<Json> sent = save(layout().get().toServer());
            co_await std::move(sent);
        }
    } catch (...) {
    }
}

std::optional<int> TabPrefs::lastTab() {
    auto raw = Preferences::I().raw(kLastKey);
    if (!raw || !raw->is_number_integer()) return std::nullopt;
    return raw->get<int>();
}

void TabPrefs::rememberLast(int tab) { Preferences::I().setInt(kLastKey, tab); }

bool TabPrefs::uploadPending() {
    const QString marked = markedAccount();
    // A mark left by another account does not count as pending for this one.
    return !marked.isEmpty() && marked == syncState().account;
}

void TabPrefs::resetForTests() {
    // Clears only what is in memory; the stored preferences stay.
    syncState() = SyncState{};
    layout().set(TabLayout{});
}

}  // namespace fenk
