/*
 * Registers the channel screens with the hook points of the chats, groups, links, home and chat
 * areas. Page hooks build a widget on demand, while the look-up by name is a coroutine over the
 * backend API. The screen hook forms a chain: it answers its own screens and hands the others to
 * the hook found at wiring time. The social stores are kept by address, so they have to outlive
 * the hooks.
 */
#include "app/channel_wiring.h"

#include "api/app_config.h"
#include "api/biz_api.h"
#include "im/channels/channel_book.h"
#include "im/session/im.h"
#include "im/social/social_stores.h"
#include "ui/channels/channel_directory.h"
#include "ui/channels/channel_info_page.h"
#include "ui/channels/channel_preview_page.h"
#include "ui/channels/comments_page.h"
#include "ui/channels/scheduled_posts_page.h"
#include "ui/chat/channel/channel_posts.h"
#include "ui/channels/new_channel_page.h"
#include "ui/chats/chats_env.h"
#include "ui/groups/group_hooks.h"
#include "ui/groups/join_group_page.h"
#include "ui/home/home_services.h"
#include "ui/nav/links.h"

namespace fenk::app {

namespace {

// A channel card handed over as JSON text (the add-friend page's find).
QWidget* channelCardPage(const QString& cardJson) {
    // Parsing runs with exceptions off, so malformed text yields a discarded value instead of a
    // throw. Only the username is taken from the card; when it is empty the result is null and no
    // page is built.
    const Json card = Json::parse(cardJson.toStdString(), nullptr, false);
    const auto read = fenk::channels::ChannelCard::fromJson(card);
    return read.username.isEmpty() ? nullptr : new ui::channel_ui::ChannelPreviewPage(read.username);
}

}  // namespace

void wireChannelScreens(social::SocialStores& stores) {
    using ui::chats::Screen;
    auto& hooks = ui::chats::hooks();
    // A copy, taken before the assignment below: a reference to the hook would make the new
    // function call itself without end. Screen::groups, for example, falls to default and reaches
    // whatever was installed earlier, or gives null when nothing was.
    auto earlier = hooks.pageFor;
    hooks.pageFor = [earlier](Screen screen, const QString& arg) -> QWidget* {
        switch (screen) {
        case Screen::newChannel: return new ui::channel_ui::NewChannelPage;
        case Screen::channel: return channelCardPage(arg);
        default: return earlier ? earlier(screen, arg) : nullptr;
        }
    };
    // Read at each call, so a config that changes later counts without wiring again.
    hooks.channelsEnabled = [] { return api::AppConfig::I().c().channels; };
    hooks.channelByName = [](QString name) -> QCoro::Task<std::optional<Json>> {
        auto finding = ui::chats::im().biz().channelByName(std::move(name));
        const auto card = co_await std::move(finding);
        if (!card) co_return std::nullopt;
        co_return Json{{"id", card->id.toStdString()},         {"name", card->name.toStdString()},
                       {"faceURL", card->faceURL.toStdString()}, {"intro", card->intro.toStdString()},
                       {"username", card->username.toStdString()}, {"members", card->members},
                       {"subscribed", card->subscribed}};
    };
    ui::groups::channelDirectoryHook() = [] { return new ui::channel_ui::ChannelDirectory; };
    ui::groups::groupHooks().channelInfoPage = [](const QString& id) -> QWidget* {
        return new ui::channel_ui::ChannelInfoPage(id);
    };
    links::setPage("channel", [](const QString& ref) -> QWidget* { return new ui::channel_ui::ChannelPreviewPage(ref); });
    ui::HomeServices::I().openNewChannel = [](QWidget* context) {
        ui::chats::openScreen(context, Screen::newChannel);
    };
    social::SocialStores* s = &stores;
    ui::channel_ui::ChannelPreviewPage::waitJoinedHook() = [s](QString channelID) {
        return s->book().waitJoined(std::move(channelID));
    };
    // Channel posts in the chat: their comments and the scheduled posts.
    ui::channel_ui::ChannelInfoPage::scheduledPageHook() = [](const QString& channelID) -> QWidget* {
        // The info page has no draft to carry over, so the draft and its callback are empty here;
        // the chat's hook below passes both.
        return new ui::channel_ui::ScheduledPostsPage(ui::chats::im(), channelID, {}, {});
    };
    auto& posts = ui::chat::channel::channelPostHooks();
    posts.scheduledPage = [](const QString& channelID, const QString& draft, std::function<void()> onDraftUsed) -> QWidget* {
        return new ui::channel_ui::ScheduledPostsPage(ui::chats::im(), channelID, draft, std::move(onDraftUsed));
    };
    posts.commentsPage = [](const ui::chat::channel::CommentsArgs& a) -> QWidget* {
        return new ui::channel_ui::CommentsPage(ui::chats::im(), {a.groupID, a.seq, a.post, a.stat, a.channelName, a.channelFace});
    };
}

}  // namespace fenk::app
