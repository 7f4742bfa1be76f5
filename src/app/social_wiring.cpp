/*
 * Connects the social stores to the chat list, the notifier, the home window and the profile.
 * Questions go one way, through hooks that read the stores at the moment of the call. Changes go
 * the other way: a store's signal raises a counter, and whoever watches that counter asks the
 * hooks again. The moments part instead wraps the home window's existing hooks and runs them
 * before its own step.
 */
#include "app/social_wiring.h"

#include "engine/next_frame.h"
#include "im/channels/channel_messages.h"
#include "im/moments/moments_store.h"
#include "im/pipeline/notifier.h"
#include "im/session/im.h"
#include "im/social/social_stores.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/home/home_services.h"
#include "ui/kit/lifetime.h"
#include "ui/profile/profile_hooks.h"
#include "ui/profile/public_pairs_row.h"

namespace fenk::app {
namespace {

// Only the change matters to watchers, not the number: 4 becomes 5, so the new value differs from
// the last.
void bump(Observable<int>& tick) {
    tick.set(tick.get() + 1);
}

void wireChatMarks(social::SocialStores& stores) {
    auto& hooks = ui::chats::hooks();
    // The hooks keep this plain pointer, so the stores have to live as long as the hooks can be
    // called.
    social::SocialStores* s = &stores;
    hooks.isCouple = [s](const QString& peer) { return s->pairs().isCouple(peer); };
    // A peer without a badge gives an empty string.
    hooks.streakBadge = [s](const QString& peer) { return s->streaks().badgeFor(peer).value_or(QString()); };
    hooks.isChannel = [s](const QString& groupID) { return s->book().isChannel(groupID); };
    hooks.channelPreview = [s](const Json& message, const QString& me, const QString& groupID) {
        return channels::channelPreview(message, me, s->book().infoOf(groupID), i18n::t("im.summary.revoked"));
    };
    hooks.moveToUs = [s](QWidget*, QString conversationID) -> QCoro::Task<> {
        auto moving = s->circle().moveIn(std::move(conversationID));
        co_await std::move(moving);
    };
    // Pairs, streaks and the channel book each feed marks or previews above, so a change in one of
    // them raises the same counter for the rows.
    QObject::connect(&s->pairs(), &pairs::Pairs::changed, s, [] { bump(ui::chats::rowMarksChanged()); });
    QObject::connect(&s->streaks(), &streaks::Streaks::changed, s, [] { bump(ui::chats::rowMarksChanged()); });
    s->book().version.watch(s, [](const int&) { bump(ui::chats::rowMarksChanged()); });
}

// A channel's posts are noticed in the channel's name, not as "Sender: text":
// the notifier asks the channel book, looking a new group up once.
void wireNotifierChannels(social::SocialStores& stores) {
    // A QPointer here, unlike the chat marks: once the stores are destroyed, isChannel answers
    // false and ensureChannel ends without a lookup.
    QPointer<social::SocialStores> s(&stores);
    NotifierPorts& ports = Notifier::I().ports;
    ports.isChannel = [s](const QString& groupID) { return s && s->book().isChannel(groupID); };
    ports.ensureChannel = [s](QString groupID) -> QCoro::Task<> {
        if (!s) co_return;
        QCoro::Task<> ensuring = s->book().ensure(std::move(groupID));
        co_await std::move(ensuring);
    };
}

void wireUsMembership(Im& im, social::SocialStores& stores) {
    auto& home = ui::HomeServices::I();
    social::SocialStores* s = &stores;
    Im* imp = &im;
    home.usUnread = [s](const std::vector<imsdk::ImConversation>& all) {
        return circle::usUnread(all, s->usMembers());
    };
    home.chatListHides = [s]() -> ui::HomeServices::ChatTest {
        // While Us is not active the returned test is empty, and the members are not read.
        if (!ui::HomeServices::I().usActive()) return {};
        return circle::usChatTest(s->usMembers());
    };
    home.loadCircle = [s, imp] {
        // Needs both a user id and a signed-in state; with either absent no load starts.
        if (const auto user = imp->userID.get(); user && imp->signedIn()) im_async::spawn(s->circle().load(*user));
    };
    // Membership answers change with the circle and the pair peers.
    s->circle().groups.watch(s, [](const QList<circle::CircleGroup>&) { bump(ui::HomeServices::I().changed); });
    // Raises the home window's counter, not the chat rows' one, because the unread count and the
    // hiding test above are read there.
    QObject::connect(&s->pairs(), &pairs::Pairs::changed, s, [] { bump(ui::HomeServices::I().changed); });
}

void wireMoments() {
    auto& home = ui::HomeServices::I();
    // The store follows the account once the home window has drawn its first frame.
    auto earlierStart = home.start;
    // The earlier hook is captured by value, since the member is being replaced and calling it
    // from inside would call this lambda again.
    home.start = [earlierStart] {
        if (earlierStart) earlierStart();
        addPostFrameCallback([] { moments::Moments::I().start(); }, &moments::Moments::I());
    };
    auto earlierOpen = home.momentsTabOpen;
    home.momentsTabOpen = [earlierOpen](bool open) {
        if (earlierOpen) earlierOpen(open);
        // The store learns of the tab only after the earlier hook has run.
        moments::Moments::I().tabOpen.set(open);
    };
}

void wireProfile(Im& im) {
    Im* imp = &im;
    ui::profile::profileHooks().publicPairs = [imp](const QString& userID) -> QWidget* {
        // The client is looked up when the row asks for its pairs, not when the row is made, so im
        // must outlive the hook.
        return new ui::profile::PublicPairsRow(userID, [imp](QString id) -> QCoro::Task<QList<api::PublicPair>> {
            auto asking = imp->biz().publicPairs(std::move(id));
            co_return co_await std::move(asking);
        });
    };
}

}  // namespace

// Meant to run once for a set of stores. A second run would connect the signals again, raising the
// counters twice per change, and would wrap the home hooks again, so one start would schedule the
// moments store's start twice.
void wireSocialStores(Im& im, social::SocialStores& stores) {
    social::installSocialHooks(im, stores);
    wireChatMarks(stores);
    wireNotifierChannels(stores);
    wireUsMembership(im, stores);
    wireMoments();
    wireProfile(im);
}

}  // namespace fenk::app
