/*
 * Turns the Qt application state and the presence of one watched window into a single lifecycle
 * state, and tells observers when it changes. Qt's signals, a newly watched window and a changed
 * override all lead to refresh, which derives the state and hands it to setState. There an equal
 * state is dropped, and a real change goes to the observers first and then out as the stateChanged
 * signal.
 */
#include "engine/app_lifecycle.h"

#include <QGuiApplication>

namespace fenk {

AppLifecycleState lifecycleStateFor(Qt::ApplicationState appState, WindowPresence window) {
    if (window == WindowPresence::None) return AppLifecycleState::Detached;
    // Checked before the window switch so that suspension wins: a minimised window in a suspended
    // application gives Paused, not Hidden.
    if (appState == Qt::ApplicationSuspended) return AppLifecycleState::Paused;
    switch (window) {
        case WindowPresence::HiddenToTray:
            return AppLifecycleState::Paused;
        case WindowPresence::Minimised:
            return AppLifecycleState::Hidden;
        case WindowPresence::Shown:
        case WindowPresence::None:
            break;
    }
    switch (appState) {
        case Qt::ApplicationActive:
            return AppLifecycleState::Resumed;
        case Qt::ApplicationInactive:
            return AppLifecycleState::Inactive;
        case Qt::ApplicationHidden:
            return AppLifecycleState::Hidden;
        case Qt::ApplicationSuspended:
            break;
    }
    return AppLifecycleState::Paused;
}

const char* toString(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::Resumed:
            return "resumed";
        case AppLifecycleState::Inactive:
            return "inactive";
        case AppLifecycleState::Hidden:
            return "hidden";
        case AppLifecycleState::Paused:
            return "paused";
        case AppLifecycleState::Detached:
            return "detached";
    }
    return "?";
}

WindowPresence presenceOf(const QWindow* window) {
    if (!window) return WindowPresence::None;
    // Tested before minimised, so a window that is both invisible and minimised counts as
    // HiddenToTray and gives Paused.
    if (!window->isVisible()) return WindowPresence::HiddenToTray;
    if (window->windowStates() & Qt::WindowMinimized || window->visibility() == QWindow::Minimized)
        return WindowPresence::Minimised;
    return WindowPresence::Shown;
}

AppLifecycle::AppLifecycle() {
    followApplication();
}

// The instance may be made before the application object; it then starts
// following the application state when a window is set.
void AppLifecycle::followApplication() {
    // Prevents a second connection, as both the constructor and setWatchedWindow come here.
    if (followingApp_) return;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::refresh);
        followingApp_ = true;
    }
}

AppLifecycle& AppLifecycle::I() {
    static AppLifecycle* instance = new AppLifecycle;  // observers may run during exit
    return *instance;
}

void AppLifecycle::setWatchedWindow(QWindow* window) {
    for (const auto& c : windowConnections_) disconnect(c);
    windowConnections_.clear();
    window_ = window;
    followApplication();
    if (window) {
        // The destroyed connection is queued, so refresh runs after the window's destructor, when
        // window_ reads null and the state becomes Detached unless an override pins it.
        windowConnections_ = {
            connect(window, &QWindow::visibilityChanged, this, &AppLifecycle::refresh),
            connect(window, &QWindow::windowStateChanged, this, &AppLifecycle::refresh),
            connect(window, &QObject::destroyed, this, &AppLifecycle::refresh,
                    Qt::QueuedConnection),
        };
    }
    refresh();
}

int AppLifecycle::addObserver(Observer observer) {
    int id = nextObserverId_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void AppLifecycle::removeObserver(int id) {
    std::erase_if(observers_, [id](const auto& o) { return o.first == id; });
}

void AppLifecycle::overrideState(std::optional<AppLifecycleState> state) {
    override_ = state;
    refresh();
}

void AppLifecycle::refresh() {
    // While an override is set, Qt's signals still arrive here but only repeat the pinned state,
    // which setState drops.
    if (override_) {
        setState(*override_);
        return;
    }
    setState(lifecycleStateFor(QGuiApplication::applicationState(), presenceOf(window_)));
}

void AppLifecycle::setState(AppLifecycleState state) {
    if (state == state_) return;
    // Stored before anyone is told, so an observer that reads state() sees the new value and a
    // nested setState compares against it.
    state_ = state;
    // A copy: observers may add or remove observers while being told.
    auto observers = observers_;
    for (const auto& [id, observer] : observers) {
        if (state_ != state) return;  // a nested change already told everyone the newer state
        observer(state);
    }
    // Not reached when a nested change cut the loop short, so the outdated outer state is not
    // signalled after the newer one.
    emit stateChanged(state);
}

}  // namespace fenk
