#pragma once
// The screens of the Us PIN: the PIN field and dialogs, the settings block,
// the unlock view the Us tab shows while locked, the forgotten-PIN page and
// the way into a hidden space from the settings page. Every PIN is judged
// by the back end; these screens only check the 4-6 digit rule first.
#include "im/us_lock/us_lock.h"
#include "ui/me/me_page.h"

#include <qcoro/qcorotask.h>
#include <QLineEdit>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace fenk::ui::us {

class UsSpace;

// Digits only, at most six, shown as dots, centred in a large font.
class PinField : public QLineEdit {
    Q_OBJECT
public:
    explicit PinField(const QString& label = {}, QWidget* parent = nullptr);
};

// The trimmed text entered (maybe empty), or nothing when cancelled.
QCoro::Task<std::optional<QString>> askUsPin(const QWidget* context, QString title);
// A new PIN asked twice; nothing when cancelled, invalid (toast) or different (toast).
QCoro::Task<std::optional<QString>> askNewUsPin(const QWidget* context);
QString pinMessage(const fenk::us::PinResult& result);
// Asks the PIN, unlocks, and on success goes back to the first page and
// asks for the Us tab.
QCoro::Task<> openUsWithPin(QWidget* context, UsSpace& space);

// The lock's block of the Us settings page; follows the lock's state.
class UsLockSettings : public QWidget {
    Q_OBJECT
public:
    explicit UsLockSettings(UsSpace& space, QWidget* parent = nullptr);

private:
    void rebuild();
    void runSetPin();
    void runTurnOff();
    void option(QCoro::Task<> change);

    UsSpace& space_;
    QVBoxLayout* col_;
};

// Shown in place of the Us tab's content while the space is locked.
class UsUnlock : public QWidget {
    Q_OBJECT
public:
    explicit UsUnlock(UsSpace& space, QWidget* parent = nullptr);
    PinField* field() const { return field_; }
    QString errorText() const;
    bool busy() const { return busy_; }

protected:
    // Leaving the view forgets the last try: its message and the digits typed.
    void hideEvent(QHideEvent* event) override;

private:
    void check();

    UsSpace& space_;
    PinField* field_;
    QLabel* error_;
    QPushButton* unlock_;
    bool busy_ = false;
};

// A forgotten PIN: the login password proves the user; then a new PIN twice.
class UsForgotPage : public me::MePage {
    Q_OBJECT
public:
    explicit UsForgotPage(UsSpace& space, QWidget* parent = nullptr);

private:
    void save();

    UsSpace& space_;
    QLineEdit* password_;
    PinField* pin_;
    PinField* again_;
    QPushButton* done_;
    bool busy_ = false;
};

}  // namespace fenk::ui::us
