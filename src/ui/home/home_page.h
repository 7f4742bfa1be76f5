#pragma once
// The signed-in main window. Wide (at least 900 px): a 360 px sidebar with
// the header, the current tab and the tab row, a divider, and the right
// pane. Narrow: a top bar, the current tab and the bottom navigation bar.
// All tab bodies live in one stack, so each keeps its state while hidden;
// each is built the first time its tab is shown.
// The root view builds a new one for every signed-in user.
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "ui/home/home_tabs.h"
#include "util/observable.h"

class QKeyEvent;
class QStackedWidget;
class QVBoxLayout;

namespace fenk {
class Im;
}

namespace fenk::ui {

class HomeHeader;
class Navigator;
class PaneHost;
class TabStrip;

class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(Im& im, QWidget* parent = nullptr);
    ~HomePage() override;

    int currentTab() const { return current_; }
    bool picked() const { return picked_; }
    // Switches tabs; picked false only for the start tab.
    void setTab(int tab, bool picked = true);
    // The tabs of the tab bars, in order.
    std::vector<int> visibleTabs() const;
    QWidget* body(int tab) const;
    // Acts on one key press; true when it was a shortcut of the window.
    bool handleKey(QKeyEvent* event);

    Observable<bool>& squareVisible() { return squareVisible_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutFor(double width);
    void arrange(bool wide);
    void carryPaneOver();
    void carryChatBack();
    void refreshBars();
    void openStart();
    void onTabs();
    void syncAccount();
    bool isCovered() const;
    void jumpTo(int index);
    void moveBy(int step);
    void closePane();
    void focusSearch();
    // The tab's body, built the first time it is needed.
    QWidget* builtBody(int tab);

    Im& im_;
    int current_ = 0;
    bool picked_ = false;
    QString userID_;
    bool arrangedWide_ = false;
    bool arranged_ = false;
    Observable<bool> squareVisible_{false};
    int lifecycleObserver_ = 0;

    QStackedWidget* bodies_;
    std::array<bool, home_page::kTabCount> built_{};
    QWidget* sidebar_;
    QVBoxLayout* sidebarLayout_;
    QWidget* divider_;
    PaneHost* pane_;
    QWidget* phone_;
    QVBoxLayout* phoneLayout_;
    HomeHeader* deskHeader_;
    HomeHeader* topBar_;
    TabStrip* deskTabs_;
    TabStrip* bottomTabs_;
};

}  // namespace fenk::ui
