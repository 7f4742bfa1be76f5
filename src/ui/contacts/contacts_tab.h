#pragma once
// The contacts tab: the five fixed entries (new friends with the pending
// request count, groups, tags, bots, blacklist) and the friends in A-Z
// sections. Loads every friend page when Im is ready and again on every
// contacts change. Also the contacts button and the stand-alone contacts page.
#include "ui/kit/page.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QWidget>

#include <vector>

namespace fenk {
class Im;
}

namespace fenk::ui::contacts {

class ContactListView;

class ContactsTab : public QWidget {
    Q_OBJECT
public:
    explicit ContactsTab(QWidget* parent = nullptr);
    QCoro::Task<> load();
    const std::vector<Json>& friends() const { return friends_; }
    bool loaded() const { return loaded_; }
    ContactListView* list() const { return list_; }

private:
    void open(int row);

    Im& im_;
    ContactListView* list_;
    std::vector<Json> friends_;
    bool loaded_ = false;
};

// The people button with the pending-request badge; opens the contacts page.
class ContactsButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ContactsButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }
    QString badge() const;

protected:
    void paintEvent(QPaintEvent*) override;
};

class ContactsPage : public Page {
    Q_OBJECT
public:
    explicit ContactsPage(QWidget* parent = nullptr);
};

}  // namespace fenk::ui::contacts
