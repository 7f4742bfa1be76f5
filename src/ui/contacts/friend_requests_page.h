#pragma once
// Friend requests received, newest first: pending ones are accepted or
// refused in place; handled ones say how. Each answer reloads the list and
// recounts the contacts badge. An entry being answered ignores more presses.
#include "ui/contacts/list_page.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QSet>

namespace fenk::ui::contacts {

class FriendRequestsPage : public ListPage {
    Q_OBJECT
public:
    explicit FriendRequestsPage(QWidget* parent = nullptr);
    QCoro::Task<> load();
    const std::vector<Json>& requests() const { return requests_; }
    // Accepts (true) or refuses the request of row; ignored while that entry is busy.
    void answer(int row, bool accept);

private:
    QCoro::Task<> handle(QString fromUserID, bool accept);
    void rebuild();

    std::vector<Json> requests_;
    QSet<QString> busy_;  // requesters whose answer is running
};

class BlacklistPage : public ListPage {
    Q_OBJECT
public:
    explicit BlacklistPage(QWidget* parent = nullptr);
    QCoro::Task<> load();
    const std::vector<Json>& entries() const { return entries_; }
    void remove(int row);

private:
    QCoro::Task<> unblock(QString userID);
    void rebuild();

    std::vector<Json> entries_;
    QSet<QString> busy_;
};

}  // namespace fenk::ui::contacts
