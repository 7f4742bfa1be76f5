#pragma once
// The panel under the live map: the share's state (waiting, running with the
// peer's distance, age and battery, or over) and the actions of its life.
// Its view is derived at every show() from the share and the time, so a share
// whose end passes shows as over before the server says so.
#include "api/records/live_records.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace fenk::ui::location {

struct LivePanelState {
    std::optional<LiveShare> share;
    bool ended = false;
    bool busy = false;
    std::optional<QString> myId;
    QString name;
    std::optional<LivePoint> peer;
    std::optional<LiveFix> me;
    qint64 now = 0;
};

enum class LivePanelView { ended, pending, active };

// Which view the state shows.
LivePanelView livePanelView(const LivePanelState& s);
// The status line of the active view.
QString liveStatusLine(const LivePanelState& s);
// Below this battery level the peer's battery shows as a warning.
constexpr int kLowBattery = 15;

class LiveMapPanel : public QWidget {
    Q_OBJECT
public:
    explicit LiveMapPanel(QWidget* parent = nullptr);
    void showState(const LivePanelState& state);
    const LivePanelState& state() const { return state_; }

    std::function<void()> onViewMe, onViewPeer, onViewBoth, onNavigate;
    std::function<void(QString op)> onOp;

private:
    QPushButton* button(const QString& name, const QString& text, const char* variant);

    LivePanelState state_;
    QWidget* ended_ = nullptr;
    QWidget* pending_ = nullptr;
    QWidget* active_ = nullptr;
    QLabel* pendingName_ = nullptr;
    QPushButton* accept_ = nullptr;
    QPushButton* decline_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* activeName_ = nullptr;
    QWidget* battery_ = nullptr;
    QLabel* batteryIcon_ = nullptr;
    QLabel* batteryText_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* mePaused_ = nullptr;
    QPushButton* viewPeer_ = nullptr;
    QPushButton* navigate_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* stop_ = nullptr;
};

}  // namespace fenk::ui::location
