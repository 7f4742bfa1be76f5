#pragma once
// The lock password settings: set one, or with one set lock at once, change
// it or turn the lock off. Closes itself when an action succeeds.
#include <qcoro/qcorotask.h>

#include "ui/me/me_page.h"

class QPushButton;

namespace fenk {
class AppLock;
}

namespace fenk::ui::me {

class AppLockPage : public MePage {
    Q_OBJECT
public:
    enum class Mode { set, menu, change, off };

    explicit AppLockPage(QWidget* parent = nullptr);
    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    bool busy() const { return busy_; }
    void save();

private:
    QCoro::Task<> apply();
    QCoro::Task<bool> currentIsRight();
    void build();

    AppLock& lock_;
    Mode mode_;
    QLineEdit* current_ = nullptr;
    QLineEdit* new_ = nullptr;
    QLineEdit* again_ = nullptr;
    QPushButton* done_ = nullptr;
    bool busy_ = false;
};

}  // namespace fenk::ui::me
