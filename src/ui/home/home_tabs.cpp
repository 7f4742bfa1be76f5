#include "ui/home/home_tabs.h"

#include <algorithm>

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/home/home_services.h"
#include "ui/nav/nav.h"
#include "ui/nav/placeholder_page.h"

namespace fenk::ui {

namespace {
// Until their screens exist, these actions open a placeholder page named
// after them.
std::function<void(QWidget*)> laterPage(const char* titleKey) {
    return [titleKey](QWidget* context) {
        im_async::spawn([](QPointer<QWidget> from, QString title) -> QCoro::Task<> {
            if (!from) co_return;
            QCoro::Task<std::optional<bool>> shown = nav::push(from, new PlaceholderPage(title));
            co_await std::move(shown);
        }(context, i18n::t(titleKey)));
    };
}
}  // namespace

HomeServices::HomeServices()
    : openAddFriend(laterPage("contacts.addFriend")),
      openNewGroup(laterPage("app.newChat.createGroup")),
      openNewChannel(laterPage("channels.new")) {
    showNewChatMenu = [this](QWidget* context) { openAddFriend(context); };
}

HomeServices& HomeServices::I() {
    static HomeServices services;
    return services;
}

std::vector<imsdk::ImConversation> HomeServices::chatListChats(
    const std::vector<imsdk::ImConversation>& all) const {
    const ChatTest hides = chatListHides();
    if (!hides) return all;
    std::vector<imsdk::ImConversation> out;
    for (const auto& c : all)
        if (!hides(c)) out.push_back(c);
    return out;
}

namespace home_page {

const TabInfo& tabInfo(int tab) {
    static const TabInfo kTabs[kTabCount] = {
        {0, "components.tabBar.chats", "components.tabBar.chats", "tab-chats"},
        {1, "components.tabBar.contacts", "components.tabBar.contacts", "tab-contacts"},
        {2, "components.tabBar.settings", "components.tabBar.settings", "tab-settings"},
        {3, "components.tabBar.moments", "components.tabBar.moments", "tab-moments"},
        {4, "components.tabBar.square", "square.title", "tab-square"},
        {5, "components.tabBar.us", "components.tabBar.us", "tab-us"},
    };
    return kTabs[std::clamp(tab, 0, kTabCount - 1)];
}

Observable<qint64>& chatsBadge() {
    static Observable<qint64> badge{0};
    return badge;
}

Observable<qint64>& usBadge() {
    static Observable<qint64> badge{0};
    return badge;
}

Observable<qint64>& noBadge() {
    static Observable<qint64> badge{0};
    return badge;
}

namespace {
void recount(Im& im) {
    HomeServices& us = HomeServices::I();
    const auto& conversations = im.conversations.get();
    const qint64 inUs = us.usActive() ? us.usUnread(conversations) : 0;
    usBadge().set(inUs);
    chatsBadge().set(std::max<qint64>(0, im.totalUnread.get() - inUs));
}
}  // namespace

void followBadges(Im& im) {
    // One Im at a time (tests make their own); listenings end with their Im.
    static QPointer<Im> following;
    if (following == &im) return;
    following = &im;
    im.conversations.watch(&im, [&im](const auto&) { recount(im); });
    im.totalUnread.watch(&im, [&im](const auto&) { recount(im); });
    HomeServices::I().changed.watch(&im, [&im](const auto&) { recount(im); });
    recount(im);
}

QString badgeText(qint64 count, int cap) {
    if (count <= 0) return {};
    if (cap > 0 && count > cap) return QString::number(cap) + "+";
    return QString::number(count);
}

}  // namespace home_page
}  // namespace fenk::ui
