#pragma once
// The unlock screen inside the lock gate: the password field with its unlock
// button, and the "forgot" view that offers signing every account out. It
// takes every pointer event over its whole area.
#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace fenk {
class AppLock;
}
namespace fenk::ui::auth {
class PrimaryButton;
}

namespace fenk::ui::me {

class AppLockScreen : public QWidget {
    Q_OBJECT
public:
    using Forgot = std::function<QCoro::Task<>()>;
    AppLockScreen(AppLock& lock, Forgot onForgot, QWidget* parent = nullptr);

    QLineEdit* field() const { return pw_; }
    bool busy() const { return busy_; }
    void submit();
    void showForgot(bool forgot);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QCoro::Task<> check(QString typed);
    QWidget* buildUnlock();
    QWidget* buildForgot();

    AppLock& lock_;
    Forgot onForgot_;
    QStackedWidget* views_;
    QLineEdit* pw_ = nullptr;
    QLabel* error_ = nullptr;
    auth::PrimaryButton* unlock_ = nullptr;
    bool busy_ = false;
};

}  // namespace fenk::ui::me
