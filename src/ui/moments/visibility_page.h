#pragma once
// Who can see a post: the square, all friends, only me, chosen friends, or all
// friends but chosen ones; the last two offer the user's tags and a friend
// picker. Done answers the choice; leaving otherwise answers nothing. The tag
// and friend lists are shared by the two restricted modes and survive mode
// changes.
#include "im/moments/moment_records.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

class QPushButton;
class QVBoxLayout;

namespace fenk::ui::moments {

class VisibilityPage : public Page {
    Q_OBJECT
public:
    explicit VisibilityPage(fenk::moments::MomentVisibility initial, QWidget* parent = nullptr);
    const fenk::moments::MomentVisibility& choice() const { return v_; }
    QCoro::Task<> pick(QString mode);
    QPushButton* doneButton() const { return done_; }

private:
    void rebuild();

    fenk::moments::MomentVisibility v_;
    QPushButton* done_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
};

}  // namespace fenk::ui::moments
