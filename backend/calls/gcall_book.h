#pragma once
// Group calls as the server keeps them (in memory: a call does not outlive
// the program). The routes (gcall_routes.h) ask the book; it makes every
// refusal and every end, pushes the "fenk.gcall" notices through its
// environment and writes the record into the group when the last one leaves.
#include "backend/calls/call_book.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace fenk::backend {

struct GcallMember {
    QString uid{}, device{};
    bool mic = true, cam = false, screen = false, live = false;
    QStringList kinds{};  // tracks published at the relay
    qint64 joinedAt = 0, pingMs = 0;
};

struct GroupCall {
    QString callID{}, groupID{}, media{}, starter{};
    qint64 createdMs = 0;
    int max = 0;
    std::vector<GcallMember> members{};
    QSet<QString> tookPart{};

    GcallMember* member(const QString& uid);
    const GcallMember* member(const QString& uid) const;
};

class GcallBook : public QObject {
public:
    static constexpr int kStartsPerMinute = 5;
    static constexpr int kRingSeconds = 45;
    static constexpr int kIceTtlSeconds = 3600;
    // State changes one participant may make per 10 s: each goes to every
    // member of the group, so a flood of toggles is refused.
    static constexpr int kStatesPer10s = 20;
    // The most tracks the media relay sends one member (one payload type
    // each): a call's limits keep everyone's sound, the cameras and one
    // shared screen within it.
    static constexpr int kRelayTracksPerMember = 58;

    struct Env {
        std::function<bool()> enabled;
        std::function<int()> lostSeconds;
        std::function<int()> maxPeople;
        std::function<int()> maxVideo;
        // 100 owner, 60 admin, 20 member, 0 not a member; -1 no such group (or dismissed).
        std::function<int(const QString& groupID, const QString& user)> roleOf;
        std::function<bool(const QString& groupID)> isChannel;
        std::function<QStringList(const QString& groupID)> members;
        std::function<bool(const QString& groupID)> adminOnly;
        std::function<void(const QString& groupID, bool on)> setAdminOnly;
        // Whether the user is in a one-to-one call now.
        std::function<bool(const QString& user)> inCall;
        // A "fenk.gcall" event to every device of the user.
        std::function<void(const QString& user, const Json& event)> notify;
        // The call's record written into the group as by's message.
        std::function<void(const QString& groupID, const QString& by, const Json& record)> record;
    };

    explicit GcallBook(Env env, QObject* parent = nullptr);

    std::function<qint64()> now;
    bool timedSweep = true;
    // Told when a call begins (the sweeper starts; an idle server is not woken).
    std::function<void()> onCallBegun;
    int count() const { return int(calls_.size()); }

    using Result = CallBook::Result;
    Result start(const QString& me, const QString& device, const QString& groupID, const QString& media);
    Result join(const QString& me, const QString& device, const QString& callID, bool rejoin);
    // op: "leave", "decline", "ping".
    Result step(const QString& me, const QString& device, const QString& callID, const QString& op);
    Result state(const QString& me, const QString& device, const QString& callID, const Json& body);
    Result ice(const QString& me, const QString& device, const QString& callID);
    Json mine(const QString& me) const;
    Result group(const QString& me, const QString& groupID) const;
    Result setting(const QString& me, const QString& groupID, const Json& body);
    // A participant of the call on this device (the relay's routes ask it).
    std::optional<CallRefusal> participant(const QString& me, const QString& device, const QString& callID) const;
    // The relay tells what a participant publishes.
    void published(const QString& callID, const QString& uid, const QStringList& kinds);

    // Users who left the group (removed, quit) leave its call at once; a
    // dismissed group's call ends.
    void membersGone(const QString& groupID, const QSet<QString>& users);
    // Removes participants whose pings lapsed or who are no longer in the
    // group; run every second.
    void sweep();

    const GroupCall* find(const QString& callID) const {
        auto it = calls_.find(callID);
        return it == calls_.end() ? nullptr : &*it;
    }
    const GroupCall* callOfGroup(const QString& groupID) const;
    const GroupCall* callOfUser(const QString& user) const;
    Json view(const GroupCall& c) const;
    // Told when a call ends (the relay drops its media).
    std::function<void(const QString& callID)> onEnded;
    // Told when a participant leaves a call that goes on (the relay drops their media at once).
    std::function<void(const QString& callID, const QString& uid)> onLeft;
    // The media relay: push, pull and renegotiate of a checked participant
    // (callID, uid, body), answered through done, on this thread, now or
    // once the relay's own thread is through. Unset, these answer 503 "sfu".
    using Done = std::function<void(Result)>;
    using RelayOp = std::function<void(const QString& callID, const QString& uid, const Json& body, Done done)>;
    struct Relay {
        RelayOp push, pull, renegotiate;
    };
    Relay relay;
    // A relay step that answers at once.
    static RelayOp answeredAtOnce(std::function<Result(const QString&, const QString&, const Json&)> step) {
        return [step = std::move(step)](const QString& callID, const QString& uid, const Json& body, Done done) {
            done(step(callID, uid, body));
        };
    }

private:
    qint64 nowMs() const;
    std::optional<CallRefusal> gone(const QString& callID) const;
    std::optional<CallRefusal> mayEnter(const QString& me, const QString& device, const QString& groupID,
                                        const QString& callID) const;
    Json enterReply(const GroupCall& c, const QString& me) const;
    Json event(const char* kind, const GroupCall& c, const QString& from) const;
    void admit(GroupCall& c, const QString& me, const QString& device);
    void announce(const GroupCall& c);
    void removeMember(GroupCall& c, const QString& uid);
    // record: false when the group is gone and holds no record.
    void end(const QString& callID, const QString& lastOut, bool record = true);
    // A participant out of the group: told, then taken out of the call.
    void cutOut(GroupCall& c, const QString& uid);

    Env env_;
    QHash<QString, GroupCall> calls_;
    static constexpr int kEndedKept = 1000;
    QSet<QString> ended_;
    QList<QString> endedOrder_;
    QHash<QString, QList<qint64>> starts_;
    QHash<QString, QList<qint64>> states_;  // "callID/uid" -> state changes within the last 10 s
};

}  // namespace fenk::backend
