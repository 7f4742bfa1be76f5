#pragma once
// The owner's page of who may open a note: the roles for everyone with the
// link and for friends, one rule per group and per person, the re-sharing
// switch, the note's link, the public link and the access log. Saving sends
// the rules whole; the page closes with the saved rules.
#include "notes/book/note_records.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace fenk::ui {
class Switch;
}

namespace fenk::ui::notebook {

class NoteAccessPage : public Page {
    Q_OBJECT
public:
    explicit NoteAccessPage(QString noteID, QWidget* parent = nullptr);
    const fenk::notes::NoteAccess& access() const { return access_; }
    bool loaded() const { return loaded_; }
    bool shareOff() const { return shareOff_; }
    QCoro::Task<> save();
    QCoro::Task<> setSharing(bool allowed);
    void setEveryone(const QString& role);
    void setFriends(const QString& role);
    void setUserRole(const QString& userID, const QString& role);
    void setGroupRule(const QString& groupID, fenk::notes::GroupAccessOption option);

signals:
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> addPerson();
    QCoro::Task<> addGroup();
    QCoro::Task<> loadPublink();
    QCoro::Task<> putPublink(std::optional<bool> on, std::optional<int> expiry, std::optional<QString> password,
                             std::optional<bool> showAuthor);
    QCoro::Task<> publinkMenu();
    void rebuildRules();
    void rebuildPublink();

    QString noteID_;
    fenk::notes::NoteAccess access_;
    fenk::notes::NotePublink publink_;
    QHash<QString, QString> groupNames_;
    bool loaded_ = false, shareOff_ = false, busy_ = false, publinkLoaded_ = false;
    QComboBox* everyone_ = nullptr;
    QComboBox* friends_ = nullptr;
    QVBoxLayout* rules_ = nullptr;
    Switch* sharing_ = nullptr;
    QPushButton* copyLink_ = nullptr;
    QVBoxLayout* publinkBox_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace fenk::ui::notebook
