#pragma once
// Creating a group from a name and, optionally, friends picked with the
// several-friends picker; its chat opens when done. When the server refuses
// because some friends want to be asked first, the group is made without
// them and they are invited through the back end instead.
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>
#include <QStringList>

class QLabel;
class QLineEdit;

namespace fenk::ui::auth {
class PrimaryButton;
}

namespace fenk::ui::groups {

class NewGroupPage : public Page {
    Q_OBJECT
public:
    static constexpr int kMaxNameLength = 32;
    explicit NewGroupPage(QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    const QStringList& selected() const { return selected_; }
    void setSelected(QStringList ids);
    bool creating() const { return creating_; }
    QWidget* membersRow() const { return membersRow_; }
    auth::PrimaryButton* createButton() const { return button_; }
    // Creates the group (a blank name is refused before anything is sent).
    void create();

private:
    QCoro::Task<> pickMembers();
    QCoro::Task<> run();
    void setCreating(bool on);

    QLineEdit* name_;
    QWidget* membersRow_;
    QLabel* membersHint_;
    auth::PrimaryButton* button_;
    QStringList selected_;
    bool creating_ = false;
};

}  // namespace fenk::ui::groups
