#pragma once
// The group setting that only the owner and admins may start group calls.
// Hidden until the server's value has arrived; a change shows at once and
// goes back, with the failure's text, when the server refuses it.
#include <QWidget>

#include <optional>

class QLabel;

namespace fenk::ui {
class Switch;
}

namespace fenk::gcalls {
class GcallService;
}

namespace fenk::ui::gcalls {

class GcallAdminOnlySwitch : public QWidget {
    Q_OBJECT
public:
    GcallAdminOnlySwitch(QString groupID, fenk::gcalls::GcallService& service, QWidget* parent = nullptr);
    std::optional<bool> value() const { return value_; }

private:
    void load();
    void show(bool on);
    void flip(bool on);

    QString groupID_;
    fenk::gcalls::GcallService& service_;
    std::optional<bool> value_;
    QLabel* hint_ = nullptr;
    Switch* switch_ = nullptr;
};

}  // namespace fenk::ui::gcalls
