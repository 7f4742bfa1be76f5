#pragma once
// The owner's page of who may open a note: only me, the roles for everyone
// with the link and for friends, one rule per group and per person, the
// re-sharing switch, the note's link and the public link. Saving sends the
// rules whole; the page closes with the saved rules.
#include "notes/book/note_records.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace fenk::ui {
class Switch;
}

namespace fenk::ui::notebook {

class NotePublinkSection;

class NoteAccessPage : public Page {
    Q_OBJECT
public:
    explicit NoteAccessPage(QString noteID, QWidget* parent = nullptr);
    const fenk::notes::NoteAccess& access() const { return access_; }
    bool loaded() const { return loaded_; }
    bool shareOff() const { return shareOff_; }
    // Every confirmed value of the re-sharing flag (the editor keeps it).
    std::function<void(bool shareOff)> onShareOff{};
    QCoro::Task<> save();
    QCoro::Task<> setSharing(bool allowed);
    void setPrivate();
    void setEveryone(const QString& role);
    void setFriends(const QString& role);
    void setUserRole(const QString& userID, const QString& role);
    void setGroupRule(const QString& groupID, fenk::notes::GroupAccessOption option);
    // A user rule with "view" unless there is one (never for oneself).
    void addUser(const QString& userID);
    // A group rule with "view" unless there is one; the name is kept either way.
    void addGroup(const QString& groupID, const QString& name);
    QString groupName(const QString& groupID) const;
    NotePublinkSection* publink() const { return publink_; }

signals:
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> names();
    QCoro::Task<> add();
    QCoro::Task<> groupMenu(QString groupID);
    void rebuildRules();
    void showSharing();

    QString noteID_;
    fenk::notes::NoteAccess access_;
    QHash<QString, QString> groupNames_;
    bool loaded_ = false, shareOff_ = false, busy_ = false, switching_ = false;
    QWidget* privateRow_ = nullptr;
    QComboBox* everyone_ = nullptr;
    QComboBox* friends_ = nullptr;
    QVBoxLayout* rules_ = nullptr;
    Switch* sharing_ = nullptr;
    QWidget* copyLink_ = nullptr;  // a MeRow
    QVBoxLayout* publinkBox_ = nullptr;
    NotePublinkSection* publink_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace fenk::ui::notebook
