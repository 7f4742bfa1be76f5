#pragma once
// The cover above every page of the application: while the app lock is on
// and someone is signed in it shows the unlock screen on the navigator's lock
// layer and keeps pointer, key, shortcut, drop and focus input away from
// everything beneath it. The pages beneath keep their state.
#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "util/observable.h"

namespace fenk {
class AppLock;
}

namespace fenk::ui {
class Navigator;
}

namespace fenk::ui::me {

class AppLockScreen;

class AppLockGate : public QWidget {
    Q_OBJECT
public:
    using Forgot = std::function<QCoro::Task<>()>;
    // Takes child (the root navigator) into its layout, or content when given
    // (a view that holds the navigator, such as the call host).
    AppLockGate(AppLock& lock, Observable<bool>& signedIn, Forgot onForgot, Navigator* child,
                QWidget* parent = nullptr, QWidget* content = nullptr);
    ~AppLockGate() override;

    bool covered() const;
    AppLockScreen* screen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void blockBeneath(bool block);
    bool isBeneath(QObject* watched) const;

    AppLock& lock_;
    Observable<bool>& signedIn_;
    Forgot onForgot_;
    QPointer<Navigator> child_;
    QPointer<AppLockScreen> screen_;
    QList<QPointer<QWidget>> disabled_;
};

}  // namespace fenk::ui::me
