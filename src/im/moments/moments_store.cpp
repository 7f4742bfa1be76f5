/*
 * Holds the signed-in user's moments state: badge and dot, settings, tags, friends, people's names
 * and faces, and cached posts. After start(), account changes, contact updates, notices and app
 * resumes trigger the loads, which publish through observable values. The loaders are coroutines
 * that may outlast the store or the account, so they check a QPointer and the user id they began
 * with before they store a reply. Settings and tags are written one at a time through gates.
 * Screens ask for people with ensurePeople, read them with nameOf and faceOf, and report edited
 * posts through changed().
 */
#include "im/moments/moments_store.h"

#include "engine/app_lifecycle.h"
#include "api/reply_reader.h"
#include "api/records/square_profiles.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "services/preferences.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace fenk::moments {

// The functions keep a plain pointer to im, which therefore has to outlive them.
MomentsApi MomentsApi::over(Im& im) {
    Im* p = &im;
    MomentsApi a;
    a.badge = [p]() { return p->biz().momentsBadge(); };
    a.inbox = [p](int limit) { return p->biz().momentsInbox(std::nullopt, limit); };
    a.readInbox = [p]() { return p->biz().readMomentsInbox(); };
    a.settings = [p]() { return p->biz().momentSettings(); };
    a.saveSettings = [p](Json s) { return p->biz().saveMomentSettings(std::move(s)); };
    a.tags = [p]() { return p->biz().momentTags(); };
    a.saveTags = [p](QList<Json> t) { return p->biz().saveMomentTags(std::move(t)); };
    // The captured pointer lives in the lambda object, not in the coroutine's frame; it is read
    // only before the co_await, and what follows uses locals.
    a.users = [p](QStringList ids) -> QCoro::Task<std::vector<Json>> {
        std::vector<std::string> list;
        for (const QString& id : ids) list.push_back(id.toStdString());
        auto asking = p->client().userManager().getUsersInfo(list);
        const auto users = co_await std::move(asking);
        std::vector<Json> out;
        for (const auto& u : users) out.push_back(u.json());
        co_return out;
    };
    a.friendPage = [p](int offset, int count) {
        return p->client().friendshipManager().getFriendListPage(offset, count);
    };
    return a;
}

bool showMomentsDot(const std::optional<MomentBadge>& badge, qint64 seenMs, const std::optional<QString>& me) {
    // A badge without both an author and a time never lights the dot.
    if (!badge || !badge->at || !badge->author) return false;
    if (me && *badge->author == *me) return false;
    // The comparison is strict, so a post at exactly the seen time, say both 1000, counts as seen.
    return seenMs < badge->at->toMSecsSinceEpoch();
}

namespace {
Moments* g_installedMoments = nullptr;
}

// An installed store wins. Otherwise one is built on the first call and kept for good; it is not
// started here.
Moments& Moments::I() {
    if (g_installedMoments) return *g_installedMoments;
    static Moments* store = new Moments(Im::I(), MomentsApi::over(Im::I()), Preferences::I());
    return *store;
}

// The pointer is only borrowed, and null brings back the default store.
void Moments::setInstance(Moments* store) {
    g_installedMoments = store;
}

Moments::Moments(Im& im, MomentsApi api, Preferences& prefs, QObject* parent)
    : QObject(parent), im_(im), api_(std::move(api)), prefs_(prefs) {}

Moments::~Moments() = default;

void Moments::start() {
    if (started_) return;
    started_ = true;
    im_.userID.watch(this, [this](const std::optional<QString>&) { switched(); });
    im_.contactsTick.watch(this, [this](const int&) { im_async::spawn(loadFriends()); });
    im_.ready.watch(this, [this](const bool& on) {
        if (on) im_async::spawn(loadFriends());
    });
    connect(&im_, &Im::momentsNotices, this, [this](const QString& kind) {
        if (kind != QLatin1String("story")) im_async::spawn(refreshBadge());  // a new story leaves the badge as it is
    });
    connect(&AppLifecycle::I(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState s) {
        if (s == AppLifecycleState::Resumed) im_async::spawn(refreshBadge());
    });
    // Picks up a user who is already signed in; if the id was handled before, switched() returns
    // at once.
    switched();
}

// Wipes what belongs to the old account before it loads anything for the new one. A repeated id is
// ignored, so it does not throw away loaded state.
void Moments::switched() {
    const std::optional<QString> id = im_.userID.get();
    if (id == uid_) return;
    uid_ = id;
    // The user id alone would not catch a switch from A to B and back to A: a badge answer from
    // the first A session would match again. The new generation rules it out.
    ++badgeGeneration_;
    unread.set(0);
    dot.set(false);
    latestActor.set(std::nullopt);
    settings.set(MomentSettings::defaults());
    tags.set({});
    people_.clear();
    asked_.clear();
    peopleQueue_.clear();
    posts_.clear();
    friends_.clear();
    friendIDs_.clear();
    square::clearSquareProfiles();
    badge_.reset();
    if (!id) return;
    // The stored seen time has to be in place before the badge loads, because the dot is worked
    // out from it.
    seen_ = prefs_.getInt(seenKey(*id));
    im_async::spawn(refreshBadge());
    im_async::spawn(loadSettings());
    im_async::spawn(loadTags());
    if (im_.ready.get()) im_async::spawn(loadFriends());
}

// Collects every page before it touches the store, so a failed request or an account switch leaves
// the old friend list whole.
QCoro::Task<> Moments::loadFriends() {
    if (!im_.ready.get() || !api_.friendPage) co_return;
    QPointer<Moments> self(this);
    const std::optional<QString> bound = uid_;
    std::vector<Json> all;
    try {
        for (int offset = 0;; offset += kFriendPage) {
            auto asking = api_.friendPage(offset, kFriendPage);
            const Json page = co_await std::move(asking);
            if (!self) co_return;
            int n = 0;
            if (page.is_array())
                for (const Json& f : page) {
                    // Counts entries of any type, because a page shorter than the page size means
                    // the end; counting only objects could stop the loop too early.
                    ++n;
                    if (f.is_object()) all.push_back(f);
                }
            if (n < kFriendPage) break;
        }
    } catch (...) {
        co_return;
    }
    // The reply belongs to the account that asked, so it is dropped after a switch.
    if (!self || uid_ != bound) co_return;
    QSet<QString> ids;
    for (const Json& f : all) {
        QString id = textField(f, "userID");
        if (id.isEmpty()) id = textField(f, "friendUserID");
        ids.insert(id);
        // The name is the user's own remark, then the nickname, then the id.
        QString name = textField(f, "remark");
        if (name.isEmpty()) name = textField(f, "nickname");
        if (name.isEmpty()) name = id;
        people_.insert(id, MomentPerson{name, textField(f, "faceURL")});
    }
    friends_ = std::move(all);
    friendIDs_ = std::move(ids);
    // The number itself means nothing; a new value tells watchers to read names and faces again.
    peopleTick.set(peopleTick.get() + 1);
}

// A failure is swallowed and leaves the current settings, which after a switch are the defaults.
QCoro::Task<> Moments::loadSettings() {
    if (!uid_ || !api_.settings) co_return;
    QPointer<Moments> self(this);
    const std::optional<QString> bound = uid_;
    try {
        auto asking = api_.settings();
        const Json reply = co_await std::move(asking);
        if (!self || uid_ != bound) co_return;
        settings.set(MomentSettings::fromJson(reply));
    } catch (...) {
    }
}

QCoro::Task<> Moments::loadTags() {
    if (!uid_ || !api_.tags) co_return;
    QPointer<Moments> self(this);
    const std::optional<QString> bound = uid_;
    try {
        auto asking = api_.tags();
        const QList<Json> reply = co_await std::move(asking);
        if (!self || uid_ != bound) co_return;
        QList<MomentTag> list;
        for (const Json& t : reply)
            if (t.is_object()) list << MomentTag::fromJson(t);
        tags.set(std::move(list));
    } catch (...) {
    }
}

QCoro::Task<> Moments::refreshBadge() {
    if (!uid_ || !api_.badge) co_return;
    QPointer<Moments> self(this);
    const std::optional<QString> bound = uid_;
    // Two refreshes may overlap; an answer that a later request overtook is
    // dropped, so an old count never overwrites a newer one.
    const quint64 generation = ++badgeGeneration_;
    // Tests self first, because the other two checks read members that are gone once the store is
    // destroyed.
    const auto current = [&] { return self && uid_ == bound && badgeGeneration_ == generation; };
    try {
        auto asking = api_.badge();
        const Json reply = co_await std::move(asking);
        if (!current()) co_return;
        const MomentBadge b = MomentBadge::fromJson(reply);
        badge_ = b;
        unread.set(b.unread);
        dot.set(showMomentsDot(b, seen_, bound));
        // The inbox is asked only when something is unread, and only for its newest note, to name
        // the person behind it.
        if (b.unread <= 0) {
            latestActor.set(std::nullopt);
            co_return;
        }
        auto reading = api_.inbox(1);
        const QList<Json> notes = co_await std::move(reading);
        // The second wait needs its own check, since the account or the generation may have
        // changed again meanwhile.
        if (!current()) co_return;
        std::optional<MomentNote> newest;
        for (const Json& n : notes)
            if (n.is_object()) {
                newest = MomentNote::fromJson(n);
                break;
            }
        latestActor.set(newest ? std::optional<QString>(newest->actor) : std::nullopt);
        if (newest) ensurePeople({newest->actor});
    } catch (...) {
    }
}

QCoro::Task<> Moments::saveSettings(MomentSettings next) {
    // Ignores the current value and replaces all settings; use updateSettings to change one field
    // without undoing a write that is still waiting.
    auto updating = updateSettings([next](const MomentSettings&) { return next; });
    co_await std::move(updating);
}

QCoro::Task<> Moments::updateSettings(std::function<MomentSettings(const MomentSettings&)> change) {
    QPointer<Moments> self(this);
    SerialGate::Turn turn = co_await settingsWrites_.enter();
    if (!self) co_return;
    // The change is applied only after the turn is granted, so it sees the result of earlier
    // writes. If two callers each change one field, both changes survive.
    const MomentSettings next = change(settings.get());
    auto sending = api_.saveSettings(next.toJson());
    const Json reply = co_await std::move(sending);
    if (!self) co_return;
    // The server's reply becomes the new state, not the value sent. Errors are not caught here and
    // reach the awaiting caller, with the settings left as they were.
    settings.set(MomentSettings::fromJson(api::needObject(reply)));
}

QCoro::Task<> Moments::saveTags(QList<MomentTag> next) {
    auto updating = updateTags([next](const QList<MomentTag>&) { return next; });
    co_await std::move(updating);
}

// Works like updateSettings, with a gate of its own, so tag writes and settings writes do not wait
// for each other.
QCoro::Task<> Moments::updateTags(std::function<QList<MomentTag>(const QList<MomentTag>&)> change) {
    QPointer<Moments> self(this);
    SerialGate::Turn turn = co_await tagsWrites_.enter();
    if (!self) co_return;
    QList<Json> body;
    for (const MomentTag& t : change(tags.get())) body << t.toJson();
    auto sending = api_.saveTags(std::move(body));
    const QList<Json> reply = co_await std::move(sending);
    if (!self) co_return;
    QList<MomentTag> list;
    for (const Json& t : reply)
        if (t.is_object()) list << MomentTag::fromJson(t);
    tags.set(std::move(list));
}

void Moments::markSeen(const std::optional<QDateTime>& time) {
    const qint64 a = time ? time->toMSecsSinceEpoch() : 0;
    const qint64 b = badge_ && badge_->at ? badge_->at->toMSecsSinceEpoch() : 0;
    // The badge's time counts as well, so a newer post that the badge knows of does not light the
    // dot again.
    const qint64 m = std::max(a, b);
    dot.set(false);
    // The seen time only moves forward, and it is stored under the current user's key.
    if (seen_ < m && uid_) {
        seen_ = m;
        prefs_.setInt(seenKey(*uid_), m);
    }
}

// The count drops at once, before the request, and a failure does not bring it back; the next
// badge refresh sets it again. Nothing after the await touches the store, so no QPointer is
// needed.
QCoro::Task<> Moments::markInboxRead() {
    unread.set(0);
    latestActor.set(std::nullopt);
    if (!api_.readInbox) co_return;
    try {
        auto sending = api_.readInbox();
        co_await std::move(sending);
    } catch (...) {
    }
}

// ---- People ----

void Moments::ensurePeople(const QStringList& ids) {
    if (!im_.ready.get()) return;
    const QString me = uid_.value_or(QString());
    for (const QString& id : ids) {
        // asked_ covers ids that are queued or on their way, so repeated calls from a screen do
        // not ask twice.
        if (id.isEmpty() || id == me || people_.contains(id) || asked_.contains(id)) continue;
        asked_.insert(id);
        peopleQueue_ << id;
    }
    if (peopleQueue_.isEmpty() || peopleFlushSet_) return;
    // Calls made while one screen builds (posts, likes, comments) share one request.
    peopleFlushSet_ = true;
    QTimer::singleShot(0, this, [this] {
        peopleFlushSet_ = false;
        im_async::spawn(askPeople());
    });
}

QCoro::Task<> Moments::askPeople() {
    QPointer<Moments> self(this);
    while (self && !peopleQueue_.isEmpty()) {
        const QStringList batch = peopleQueue_.mid(0, kPeoplePerRequest);
        // The batch leaves the queue before the wait, so a second run that starts meanwhile cannot
        // send it again.
        peopleQueue_ = peopleQueue_.mid(batch.size());
        const std::optional<QString> bound = uid_;
        try {
            // Thrown inside the try so that a missing lookup takes the same path as a failed
            // request and the ids are released.
            if (!api_.users) throw std::runtime_error("no user lookup");
            auto asking = api_.users(batch);
            const std::vector<Json> users = co_await std::move(asking);
            if (!self) co_return;
            // The switch emptied the queue, so whatever is in it now belongs to the new account;
            // the loop goes on with that.
            if (uid_ != bound) continue;
            for (const Json& u : users)
                people_.insert(textField(u, "userID"), MomentPerson{textField(u, "nickname"), textField(u, "faceURL")});
            peopleTick.set(peopleTick.get() + 1);
        } catch (...) {
            if (!self) co_return;
            // Asked again by the next call that needs them.
            if (uid_ == bound)
                for (const QString& id : batch) asked_.remove(id);
        }
    }
}

// Tries the user's own profile, then people_, then the square profile. A person known without a
// name gives an empty string, while an unknown id gives a general word for a user.
QString Moments::nameOf(const QString& userID) const {
    if (uid_ && userID == *uid_)
        if (const auto& self = im_.selfInfo.get()) {
            const QString nick = QString::fromStdString(self->nickname());
            return nick.isEmpty() ? userID : nick;
        }
    const auto found = people_.constFind(userID);
    if (found != people_.cend() && !found->name.isEmpty()) return found->name;
    if (const auto* square = square::squareProfileOf(userID)) return square->name;
    if (found != people_.cend()) return QString();
    if (!userID.isEmpty()) return i18n::t("app.im.moments.user");
    return {};
}

QString Moments::faceOf(const QString& userID) const {
    if (uid_ && userID == *uid_)
        if (const auto& self = im_.selfInfo.get()) return QString::fromStdString(self->faceURL());
    const auto found = people_.constFind(userID);
    if (found != people_.cend() && !found->face.isEmpty()) return found->face;
    if (const auto* square = square::squareProfileOf(userID)) return square->face;
    return found != people_.cend() ? found->face : QString();
}

// Lists each id once, in order of first appearance. It may include an empty replyTo, which
// ensurePeople skips.
QStringList Moments::peopleIn(const QList<MomentPost>& posts) {
    QStringList out;
    QSet<QString> seen;
    const auto add = [&](const QString& id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out << id;
        }
    };
    for (const MomentPost& p : posts) {
        add(p.author);
        for (const MomentLike& l : p.likes) add(l.user);
        for (const MomentComment& c : p.comments) {
            add(c.user);
            add(c.replyTo);
        }
    }
    return out;
}

void Moments::putPerson(const QString& userID, MomentPerson person) {
    people_.insert(userID, std::move(person));
}

// ---- Posts ----

void Moments::remember(const QList<MomentPost>& posts) {
    for (const MomentPost& p : posts) {
        posts_.insert(p.id, new MomentPost(p));
        if (!p.authorName.isEmpty()) square::learnSquareProfile(p.author, p.authorFace, p.authorName);
    }
}

std::optional<MomentPost> Moments::cached(const QString& id) const {
    // Returns a copy, so the caller holds no pointer to an entry that a later insert may replace.
    if (const MomentPost* p = posts_.object(id)) return *p;
    return std::nullopt;
}

// No post means it was removed. The cache is updated before the signal, so a slot that calls
// cached() already sees the new state.
void Moments::changed(const QString& id, const std::optional<MomentPost>& post) {
    if (post)
        posts_.insert(id, new MomentPost(*post));
    else
        posts_.remove(id);
    emit changes(id, post);
}

}  // namespace fenk::moments
