#pragma once
// Which of the user's groups are broadcast channels, answered at once and
// kept across runs ("channelIDs"), plus the loaded settings of open channels.
// Started by the IM session after every login; follows group changes.
#include "api/records/channel_records.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace fenk {
class Im;
class Preferences;
}  // namespace fenk

namespace fenk::channels {

// What the book asks of the IM core and the back end; over(im) the real ones.
struct ChannelBookApi {
    std::function<QCoro::Task<>()> untilReady;
    // Group records (JSON) of one page of joined groups.
    std::function<QCoro::Task<std::vector<Json>>(int offset, int count)> joinedPage;
    std::function<QCoro::Task<std::vector<Json>>(QString groupID)> groupInfo;
    // The signed-in user's member record in the group (none found: empty).
    std::function<QCoro::Task<std::vector<Json>>(QString groupID)> myMember;
    std::function<QCoro::Task<Json>(QString groupID)> channelInfo;
    std::function<QCoro::Task<>(qint64 ms)> wait;
    static ChannelBookApi over(Im& im);
};

class ChannelBook : public QObject {
    Q_OBJECT
public:
    static constexpr int kGroupPage = 200;
    static constexpr int kJoinAttempts = 12;
    static constexpr qint64 kJoinSpacingMs = 400;

    static ChannelBook& I();
    ChannelBook(Im& im, ChannelBookApi api, Preferences& prefs, QObject* parent = nullptr);

    Observable<int> version{0};

    void start();
    QCoro::Task<> refresh();
    bool isChannel(const QString& groupID) const { return !groupID.isEmpty() && ids_.contains(groupID); }
    QCoro::Task<> ensure(QString groupID);
    QCoro::Task<bool> check(QString groupID);
    void note(const Json& group);
    QCoro::Task<ChannelInfo> load(QString groupID);
    std::optional<ChannelInfo> infoOf(const QString& groupID) const;
    QCoro::Task<> waitJoined(QString groupID);
    const QStringList& ids() const { return ids_; }

private:
    void set(const QString& groupID, bool on);

    Im& im_;
    ChannelBookApi api_;
    Preferences& prefs_;
    QStringList ids_;  // in set order
    QSet<QString> asked_;
    QHash<QString, ChannelInfo> infos_;
    bool subscribed_ = false;
};

}  // namespace fenk::channels
