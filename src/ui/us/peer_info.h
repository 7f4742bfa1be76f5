#pragma once
// A pair peer's display name and face: at once from the one-to-one chat
// with them or from what was looked up before, or looked up through the IM
// core (friend remark, else public nickname). Looked-up answers are kept for
// the life of the process.
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QWidget>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace fenk {
class Im;
}

namespace fenk::ui::us {

struct PeerFace {
    QString name{}, face{};
    bool operator==(const PeerFace&) const = default;
};

namespace peer_info {
// The chat's show name and face, else the cached look-up; none when neither is known.
std::optional<PeerFace> now(Im& im, const QString& peer);
// now(), else the IM core's records (cached when they give a name); none on failure.
QCoro::Task<std::optional<PeerFace>> load(Im& im, QString peer);
// The shown name: the looked-up one, else the id itself.
QString nameOr(Im& im, const QString& peer);
void forgetForTests();
}  // namespace peer_info

// One peer's name and face for a view: what is known at once, else what a
// look-up started on creation (and on each change of peer) found. build runs
// on a change of peer and whenever a later look-up for the current peer lands;
// answers for an earlier peer, or after the view went, are dropped.
class PeerName : public QObject {
    Q_OBJECT
public:
    using Build = std::function<void(const QString& name, const QString& face)>;
    PeerName(Im& im, QString peer, Build build, QWidget* view);

    const QString& peer() const { return peer_; }
    void setPeer(QString peer);
    // Known at once, else looked up; none while neither.
    std::optional<PeerFace> resolved() const;
    // The resolved name, else the peer's id.
    QString name() const;
    QString face() const;
    // Runs build with what is known now.
    void build();

private:
    void load();

    QPointer<Im> im_;
    QString peer_;
    Build build_;
    std::optional<PeerFace> loaded_;
    quint64 asked_ = 0;  // counts look-ups: only the latest one's answer applies
    bool settled_ = false;  // past creation or a change of peer
};

}  // namespace fenk::ui::us
