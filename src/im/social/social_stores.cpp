/*
 * Creates the pair, streak and circle stores on first use and carries them through sign-in,
 * sign-out and return to the foreground. installSocialHooks routes the IM session's callbacks and
 * the application state to one SocialStores object. The accessors create a missing store, while
 * detach and resumed touch only those that already exist.
 */
#include "im/social/social_stores.h"

#include "engine/app_lifecycle.h"
#include "im/couple/couple.h"
#include "im/channels/channel_messages.h"
#include "im/kinds/kind_hooks.h"
#include "im/moments/moment_records.h"
#include "im/session/im.h"
#include "services/preferences.h"

namespace fenk::social {

SocialStores& SocialStores::I() {
    // Allocated once and not deleted, so no destructor runs during static destruction at exit,
    // when other singletons may already be gone.
    static SocialStores* stores = new SocialStores(Im::I(), Preferences::I());
    return *stores;
}

SocialStores::SocialStores(Im& im, Preferences& prefs, channels::ChannelBook* book, QObject* parent)
    : QObject(parent), im_(im), prefs_(prefs), book_(book) {}

SocialStores::~SocialStores() = default;

pairs::Pairs& SocialStores::pairs() {
    if (!pairs_) {
        Im* im = &im_;
        // biz() is asked at each fetch instead of once here, so the store holds no client of its
        // own. The captured Im must outlive the store.
        pairs_ = std::make_unique<pairs::Pairs>([im] { return im->biz().pairs(); });
    }
    return *pairs_;
}

streaks::Streaks& SocialStores::streaks() {
    if (!streaks_) {
        Im* im = &im_;
        streaks_ = std::make_unique<streaks::Streaks>([im] { return im->biz().streaks(); });
    }
    return *streaks_;
}

circle::CircleStore& SocialStores::circle() {
    if (!circle_) {
        Im* im = &im_;
        circle::CircleApi api;
        api.get = [im] { return im->biz().circle(); };
        api.put = [im](QList<Json> groups) { return im->biz().saveCircle(std::move(groups)); };
        api.moveIn = [im](QString chat, QString group, QString name) {
            return im->biz().circleMoveIn(std::move(chat), std::move(group), std::move(name));
        };
        api.moveOut = [im](QString chat) { return im->biz().circleMoveOut(std::move(chat)); };
        circle_ = std::make_unique<circle::CircleStore>(std::move(api), prefs_);
    }
    return *circle_;
}

channels::ChannelBook& SocialStores::book() {
    return book_ ? *book_ : channels::ChannelBook::I();
}

circle::UsMembers SocialStores::usMembers() {
    const QStringList peers = pairs().peers();
    return {circle().groups.get(), QSet<QString>(peers.begin(), peers.end())};
}

void SocialStores::attach(const QString&) {
    // The circle has no step here: it is built when first asked for, whereas pairs and streaks are
    // created now if missing.
    book().start();
    pairs().attach();
    streaks().attach();
}

void SocialStores::detach() {
    // The members are tested directly because the accessors would build a store merely to detach
    // it.
    if (pairs_) pairs_->detach();
    if (streaks_) streaks_->detach();
    // The next account starts from its own circle, never the last one's.
    if (circle_) circle_->reset();
}

void SocialStores::resumed() {
    if (!im_.signedIn()) return;
    if (pairs_) im_async::spawn(pairs_->load());
    if (streaks_) im_async::spawn(streaks_->load());
}

void installSocialHooks(Im& im, SocialStores& stores) {
    SocialStores* s = &stores;
    // The hooks keep a plain pointer, so stores must live as long as im can call them.
    im.hooks.attachAccountStores = [s](const QString& userID) { s->attach(userID); };
    im.hooks.detachAccountStores = [s] { s->detach(); };
    im.hooks.reloadPairs = [s] { im_async::spawn(s->pairs().load()); };
    im.hooks.pairsNotice = [](const std::string& notice) { return pairs::isPairsNotice(notice); };
    im.hooks.momentsNotice = [](const std::string& notice) { return moments::parseMomentsNotice(notice); };
    // Passing s as the context object makes Qt drop this connection when the stores are destroyed.
    QObject::connect(&AppLifecycle::I(), &AppLifecycle::stateChanged, s, [s](AppLifecycleState state) {
        if (state == AppLifecycleState::Resumed) s->resumed();
    });

    kinds::KindHooks& kinds = kinds::KindHooks::I();
    kinds.isCoupleTip = [](const kinds::Msg& m) { return couple::isCoupleTip(m); };
    kinds.coupleTipText = [](const kinds::Msg& m, const kinds::Me& me, const kinds::OptText& peer) {
        return couple::coupleTipText(m, me, peer);
    };
    kinds.isChannelEx = [](const kinds::OptText& ex) { return channels::isChannelEx(ex); };
}

}  // namespace fenk::social

#include "moc_social_stores.cpp"
