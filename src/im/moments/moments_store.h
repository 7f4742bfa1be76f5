#pragma once
// The moments store and the people cache of every social screen. One
// instance (Moments::I()), made on first use, follows the signed-in account
// once started: the inbox badge and newest actor, the new-posts dot with its
// seen marker, the user's moments settings and friend tags, the friends, the
// names and faces of anyone met on a social screen, and a bounded cache of
// posts with the change stream that keeps every list and detail in step.
//
//   Moments::I().start();                      // the home window, after its first frame
//   Moments::I().ensurePeople({"u1", "u2"});   // one IM request for the missing ones
//   label->setText(Moments::I().nameOf("u1")); // repaint on peopleTick
#include "im/moments/moment_records.h"
#include "util/observable.h"
#include "util/serial_gate.h"

#include <qcoro/qcorotask.h>
#include <QCache>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

namespace fenk {
class Im;
class Preferences;
}  // namespace fenk

namespace fenk::moments {

// The requests the store makes; over(im) gives the back end's and the IM core's.
struct MomentsApi {
    std::function<QCoro::Task<Json>()> badge;
    std::function<QCoro::Task<QList<Json>>(int limit)> inbox;
    std::function<QCoro::Task<Json>()> readInbox;
    std::function<QCoro::Task<Json>()> settings;
    std::function<QCoro::Task<Json>(Json settings)> saveSettings;
    std::function<QCoro::Task<QList<Json>>()> tags;
    std::function<QCoro::Task<QList<Json>>(QList<Json> tags)> saveTags;
    // The IM core: users by id, and one page of friends.
    std::function<QCoro::Task<std::vector<Json>>(QStringList ids)> users;
    std::function<QCoro::Task<Json>(int offset, int count)> friendPage;

    static MomentsApi over(Im& im);
};

// Whether the dot shows: a friend's post newer than the seen marker.
bool showMomentsDot(const std::optional<MomentBadge>& badge, qint64 seenMs, const std::optional<QString>& me);

class Moments : public QObject {
    Q_OBJECT
public:
    static constexpr int kFriendPage = 500;
    static constexpr int kPeoplePerRequest = 200;
    static constexpr int kMaxCachedPosts = 2000;

    static Moments& I();
    // Puts a store in place of the app's one (tests over their own session); null restores it.
    static void setInstance(Moments* store);
    // A store over im (tests make their own); prefs: the device-wide preferences.
    Moments(Im& im, MomentsApi api, Preferences& prefs, QObject* parent = nullptr);
    ~Moments() override;

    // Binds to Im; only the first call counts.
    void start();
    bool started() const { return started_; }

    // --- observable state ---
    Observable<qint64> unread{0};
    Observable<bool> dot{false};
    Observable<std::optional<QString>> latestActor;
    Observable<MomentSettings> settings{MomentSettings::defaults()};
    Observable<QList<MomentTag>> tags;
    Observable<int> peopleTick{0};
    Observable<bool> tabOpen{false};

    // --- account-bound loads (never throw) ---
    QCoro::Task<> loadFriends();
    QCoro::Task<> loadSettings();
    QCoro::Task<> loadTags();
    QCoro::Task<> refreshBadge();

    // --- writes, one at a time per store (throw the request's error) ---
    QCoro::Task<> saveSettings(MomentSettings next);
    // The change is applied to the settings as they are when this write's
    // turn comes, so two quick edits never undo each other.
    QCoro::Task<> updateSettings(std::function<MomentSettings(const MomentSettings&)> change);
    QCoro::Task<> saveTags(QList<MomentTag> next);
    QCoro::Task<> updateTags(std::function<QList<MomentTag>(const QList<MomentTag>&)> change);

    // --- markers ---
    void markSeen(const std::optional<QDateTime>& time);
    QCoro::Task<> markInboxRead();
    qint64 seenMarker() const { return seen_; }

    // --- people ---
    // Asks the IM core, in one request per turn of the event loop, for ids not
    // yet known or asked; peopleTick rises when the answer is in.
    void ensurePeople(const QStringList& ids);
    QString nameOf(const QString& userID) const;
    QString faceOf(const QString& userID) const;
    static QStringList peopleIn(const QList<MomentPost>& posts);
    bool isFriend(const QString& userID) const { return friendIDs_.contains(userID); }
    const std::vector<Json>& friends() const { return friends_; }
    // Puts people straight into the cache (friends' names already known elsewhere).
    void putPerson(const QString& userID, MomentPerson person);
    int peopleCount() const { return int(people_.size()); }

    // --- posts ---
    void remember(const QList<MomentPost>& posts);
    std::optional<MomentPost> cached(const QString& id) const;
    void changed(const QString& id, const std::optional<MomentPost>& post);
    int cachedCount() const { return int(posts_.size()); }

    const std::optional<QString>& boundUser() const { return uid_; }
    std::optional<MomentBadge> badge() const { return badge_; }

signals:
    // (post id, post or none): the post's current content, or that it was deleted.
    void changes(const QString& id, const std::optional<fenk::moments::MomentPost>& post);

private:
    void switched();
    QCoro::Task<> askPeople();
    QString seenKey(const QString& uid) const { return QStringLiteral("moments.seen.") + uid; }

    Im& im_;
    MomentsApi api_;
    Preferences& prefs_;
    bool started_ = false;
    std::optional<QString> uid_{};
    // Bumped at each switch and each badge request: only the newest answer lands.
    quint64 badgeGeneration_ = 0;
    std::optional<MomentBadge> badge_{};
    qint64 seen_ = 0;
    QHash<QString, MomentPerson> people_;
    QSet<QString> asked_{};
    QStringList peopleQueue_{};
    bool peopleFlushSet_ = false;
    mutable QCache<QString, MomentPost> posts_{kMaxCachedPosts};
    std::vector<Json> friends_;
    QSet<QString> friendIDs_{};
    SerialGate settingsWrites_, tagsWrites_;
};

}  // namespace fenk::moments
