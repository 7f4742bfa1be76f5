/*
 * Ties the pending burn timers, the kept ids and the opened ids of one user together behind a
 * single QObject. The back end and the message store are reached through the callbacks in Deps,
 * and the storage keys end in the user id. Work that has to wait is a QCoro task, while the plain
 * queries answer at once from memory. Watchers learn of progress through the two signals and the
 * tick observable.
 */
#pragma once
// Burn-after-reading timers, kept messages and opened view-once messages of
// the signed-in account; deletes due messages every second while attached.
#include "engine/clock.h"
#include "im/kinds/burn_rules.h"
#include "im/kinds/burn_timer.h"
#include "im/kinds/kind_prefs.h"
#include "util/observable.h"

#include <QObject>
#include <QSet>
#include <vector>

namespace fenk {

struct ReadReceipt {
    QString userID;
    QString groupID;
    QStringList msgIDList;
};

class Burn : public QObject {
    Q_OBJECT
public:
    using Msg = kinds::Msg;
    // Wired by Im after login; the back-end ones map to BizApi.burnSeconds,
    // setBurn and deleteMessages.
    struct Deps {
        std::function<std::optional<QString>()> currentUser;
        std::function<bool()> burnEnabled;
        std::function<QCoro::Task<int>(QString peer)> fetchSeconds;
        std::function<QCoro::Task<void>(QString peer, int seconds)> saveSeconds;
        // Takes server sequence numbers, while deleteLocal takes the client message id. That is
        // why a BurnTimer carries a seq although the table is keyed by clientMsgID.
        std::function<QCoro::Task<void>(QString conversationID, QList<qint64> seqs)> deleteRemote;
        std::function<QCoro::Task<void>(QString conversationID, QString clientMsgID)> deleteLocal;
        std::function<QCoro::Task<std::vector<Json>>(QString conversationID, QStringList ids)> find;
    };

    explicit Burn(Deps deps, QObject* parent = nullptr);
    ~Burn() override;

    // media.forgetDownloads; replaceable for tests.
    std::function<QCoro::Task<void>(QStringList urls)> forgetMedia;
    // Keeps the bare pointer without taking ownership, so the prefs object must outlive its use
    // here.
    void setPrefs(kinds::KindPrefs* prefs) { prefs_ = prefs; }

    // The tasks take their arguments by value because a coroutine can still be running after the
    // caller's own variables are gone.
    QCoro::Task<> attach(QString userID);
    void detach();
    void dispose();

    int secondsFor(const QString& conversationID) const;
    QCoro::Task<> load(QString peer);
    QCoro::Task<> change(QString peer, int seconds);
    void tag(Json& m, const QString& peerUserID, const QString& groupID) const;
    burn::PushInfo pushInfo(const Msg& m) const;
    void noteMessage(const Msg& m);
    QCoro::Task<> applyKeepTip(Json m);
    QCoro::Task<> onReceipts(std::vector<ReadReceipt> receipts);
    bool keep(const Msg& m, bool keep);
    bool start(const Msg& m);  // starts the countdown of a read message
    bool openedOnce(const Msg& m);
    bool canOpenOnce(const Msg& m) const;
    bool isOpened(const QString& id) const { return opened_.contains(id); }
    bool isKept(const QString& id) const { return kept_.contains(id); }
    bool isDue(const QString& id) const;
    std::optional<int> remaining(const QString& id) const;
    QCoro::Task<> sweep();

    const std::optional<QString>& userID() const { return userID_; }
    const BurnTimers& timers() const { return timers_; }
    // This is the live list, not a snapshot; copy it before doing anything that may change it.
    const QStringList& opened() const { return openedOrder_; }
    bool sweeping() const { return sweeper_.isActive(); }

    // The uid suffix keeps accounts on one device apart: user u1 gets "burn.timers.u1".
    static QString timersKey(const QString& uid) { return "burn.timers." + uid; }
    static QString keptKey(const QString& uid) { return "burn.kept." + uid; }
    static QString openedKey(const QString& uid) { return "burn.opened." + uid; }

    // Bumped to redraw countdowns.
    Observable<int> tick;

signals:
    void changed();  // a chat's burn time or a keep changed
    void burned(const QString& conversationID, const QString& clientMsgID);

private:
    void storeSeconds(const QString& conversationID, int seconds);
    void bumpTick();
    void persistTimers();
    void persistKept();
    void persistOpened();
    QStringList readList(const QString& key) const;
    std::optional<QString> currentUser() const;

    Deps deps_;
    kinds::KindPrefs* prefs_;
    std::optional<QString> userID_;
    QHash<QString, int> seconds_;
    BurnTimers timers_;
    QHash<QString, qint64> retryAt_;
    QSet<QString> busy_;
    QSet<QString> kept_;
    QStringList keptOrder_;
    // The set makes isOpened a hash lookup; the list beside it holds the ids in order, which a
    // QSet can't do. kept_ and keptOrder_ are paired the same way.
    QSet<QString> opened_;
    QStringList openedOrder_;
    TimerHandle sweeper_;
};

}  // namespace fenk
