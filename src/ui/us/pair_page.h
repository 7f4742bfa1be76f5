#pragma once
// The relationship page of one pair peer: the kind and days together, a
// pending change with its answers, proposing a new kind, the public switch
// and ending the pair. It follows the pairs store and leaves once the pair
// is gone.
#include "ui/me/me_page.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

#include <functional>
#include <optional>

namespace fenk::ui::us {

class UsSpace;
class PairTimelineSection;
class PeerName;

class PairPage : public me::MePage {
    Q_OBJECT
public:
    PairPage(UsSpace& space, QString peer, QWidget* parent = nullptr);
    bool busy() const { return busy_; }
    // The peer's name as the page shows it (looked up, else "the other one").
    QString peerName() const;
    // How many times the timeline section was made (it reloads each time).
    int timelinesMade() const { return timelinesMade_; }

private:
    void rebuild();
    void leave();
    // Runs one pair request with the page busy meanwhile.
    QCoro::Task<bool> run(std::function<QCoro::Task<Json>()> action, QString ok = {});
    void proposeKind();
    void proposeSince();
    void setPublic(bool on);
    void end();
    QString peerFace() const;

    UsSpace& space_;
    QString peer_;
    bool busy_ = false;
    bool left_ = false;
    // The peer's name and face, looked up once as the page opens.
    PeerName* who_ = nullptr;
    // Kept across rebuilds: made anew only when what it shows changes.
    QPointer<PairTimelineSection> timeline_;
    QString timelineKey_;
    int timelinesMade_ = 0;
};

}  // namespace fenk::ui::us
