#pragma once
// The Us settings page of the Me area: the way to the pairs (through the
// PIN when the space is hidden and locked), the pair history, and the lock.
#include "ui/me/me_page.h"

#include <functional>

namespace fenk::ui::us {

class UsSpace;

// Opens the pair history (asking the PIN first where the lock requires it);
// set where the pair history is built. Unset: the row is left out.
std::function<void(QWidget* context)>& pairHistoryHook();

class UsSettingsPage : public me::MePage {
    Q_OBJECT
public:
    explicit UsSettingsPage(UsSpace& space, QWidget* parent = nullptr);
    void openPairs();

private:
    UsSpace& space_;
};

}  // namespace fenk::ui::us
