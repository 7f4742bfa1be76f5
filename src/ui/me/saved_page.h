#pragma once
// Saved items: two tabs, the favorite messages and the saved square notes.
#include "ui/kit/page.h"

class QTabBar;
class QStackedWidget;

namespace fenk {
class Im;
}

namespace fenk::ui::me {

class SavedPage : public Page {
    Q_OBJECT
public:
    explicit SavedPage(Im& im, int firstTab = 0, QWidget* parent = nullptr);
    int currentTab() const;
    void showTab(int index);

private:
    QTabBar* tabs_;
    QStackedWidget* views_;
};

}  // namespace fenk::ui::me
