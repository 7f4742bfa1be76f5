#pragma once
// The banner of a running group call at the top of a group chat: how many
// are in it and a join pill (green), or that I am in it on another device
// (grey). It asks the server every 15 s and at each change of the group's
// call, and hides while the call is this device's own. A tap joins.
#include "engine/clock.h"
#include "gcalls/gcall_models.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace fenk::gcalls {
class GcallService;
}

namespace fenk::ui::gcalls {

class GcallBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshMs = 15'000;

    GcallBanner(QString groupID, QString groupName, std::optional<QString> groupFace,
                fenk::gcalls::GcallService& service, QWidget* parent = nullptr);

    const std::optional<fenk::gcalls::GcallView>& call() const { return call_; }
    // The call is this device's (being entered, joined or held).
    bool mine() const;
    // I am in this call on another device (and hold no rejoin offer for it here).
    bool onOtherDevice() const;
    QString text() const;
    QString pillText() const;
    // Asks the server for the group's call (only the latest answer counts).
    void load();
    // What a tap does: join the call shown.
    void join();
    QSize sizeHint() const override { return {360, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void follow();
    void setCall(std::optional<fenk::gcalls::GcallView> call);

    QString groupID_, groupName_;
    std::optional<QString> groupFace_;
    QPointer<fenk::gcalls::GcallService> service_;
    std::optional<fenk::gcalls::GcallView> call_;
    TimerHandle refresh_;
    int seq_ = 0;
};

}  // namespace fenk::ui::gcalls
