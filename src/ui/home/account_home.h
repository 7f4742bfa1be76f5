#pragma once
// The signed-in screen until the full home window exists: who is signed in,
// the connection state, the conversations with their unread counts, and
// signing out.
#include "ui/kit/page.h"

namespace fenk {
class Im;
}
class QLabel;
class QListWidget;

namespace fenk::ui {

class AccountHome : public Page {
    Q_OBJECT
public:
    explicit AccountHome(Im& im, QWidget* parent = nullptr);

private:
    void showState();
    void showConversations();

    Im& im_;
    QLabel* name_;
    QLabel* state_;
    QListWidget* list_;
};

}  // namespace fenk::ui
