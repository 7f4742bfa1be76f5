#pragma once
// App lifecycle state, derived from the Qt application state and the watched
// main window:
//
//   main window                      Qt application state   state
//   none watched, or destroyed       any                    Detached
//   shown                            ApplicationSuspended   Paused
//   hidden to the tray (not visible) any but Suspended      Paused
//   minimised                        any but Suspended      Hidden
//   shown                            ApplicationHidden      Hidden
//   shown                            ApplicationInactive    Inactive
//   shown                            ApplicationActive      Resumed
//
// (Suspended wins over the window for hidden and minimised too: Paused.)
// Observers hear the new state once per change, on the UI thread.
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <optional>
#include <vector>

namespace fenk {

enum class AppLifecycleState { Resumed, Inactive, Hidden, Paused, Detached };

enum class WindowPresence { None, Shown, Minimised, HiddenToTray };

AppLifecycleState lifecycleStateFor(Qt::ApplicationState appState, WindowPresence window);
const char* toString(AppLifecycleState state);
WindowPresence presenceOf(const QWindow* window);

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    using Observer = std::function<void(AppLifecycleState)>;

    static AppLifecycle& I();

    AppLifecycleState state() const { return state_; }
    bool isOnScreen() const {
        return state_ == AppLifecycleState::Resumed || state_ == AppLifecycleState::Inactive;
    }

    // The main window whose visibility decides the state (for a QWidget pass
    // widget->windowHandle() after winId() or show()). nullptr: Detached.
    void setWatchedWindow(QWindow* window);
    QWindow* watchedWindow() const { return window_; }

    // Returns an id for removeObserver().
    int addObserver(Observer observer);
    void removeObserver(int id);

    // Tests: pin the state regardless of windows (nullopt returns to deriving it).
    void overrideState(std::optional<AppLifecycleState> state);

    // Re-derives the state now (normally driven by Qt's signals).
    void refresh();

signals:
    void stateChanged(fenk::AppLifecycleState state);

private:
    AppLifecycle();
    void setState(AppLifecycleState state);
    void followApplication();

    AppLifecycleState state_ = AppLifecycleState::Detached;
    QPointer<QWindow> window_;
    std::optional<AppLifecycleState> override_;
    bool followingApp_ = false;
    int nextObserverId_ = 1;
    std::vector<std::pair<int, Observer>> observers_;
    std::vector<QMetaObject::Connection> windowConnections_;
};

}  // namespace fenk
