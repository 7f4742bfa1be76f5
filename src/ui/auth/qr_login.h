#pragma once
// The QR sign-in panel of the sign-in screen: asks the back end for a
// one-time code, shows it, and polls 2 s after each poll until a signed-in
// device has scanned and confirmed it; then hands the released tokens to its
// completion action. One poll at a time, none once the panel is gone.
#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>

#include "api/auth_api.h"
#include "engine/clock.h"

class QLabel;
class QPushButton;

namespace fenk::ui::auth {

// The line under a scanned code.
QString qrScannedTip(const QString& nickname);

class QrLogin : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, pending, scanned, expired };
    using Done = std::function<QCoro::Task<>(api::AuthResult result, QString account)>;

    static constexpr int kPollGapMs = 2000;
    static constexpr int kSide = 200;

    explicit QrLogin(Done onDone, QWidget* parent = nullptr);
    ~QrLogin() override;

    State state() const { return state_; }
    QString url() const { return url_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<> create();
    void schedule();
    QCoro::Task<> poll();
    bool isCurrentRoute() const;
    void setState(State state);

    Done onDone_;
    State state_ = State::loading;
    QString token_, url_, scannedName_;
    QImage code_;
    TimerHandle timer_;
    TimerHandle spin_;
    QWidget* square_;
    QPushButton* retry_;
    QLabel* steps_;
    QLabel* tip_;
};

}  // namespace fenk::ui::auth
