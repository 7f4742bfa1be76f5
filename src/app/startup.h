#pragma once
// Brings the services up in their fixed order and answers the root view.
#include <QString>

#include <functional>

class QWidget;

namespace fenk {
class Im;
class Notifier;
}  // namespace fenk

namespace fenk::app {

// The device-wide app lock over the preferences store (AppLock::I()): it
// covers the window from the start when a password is stored and someone is
// signed in. A notice clicked while locked waits for the unlock.
void installAppLock(Im& im, Notifier& notifier);

class RootView;

// Runs start-up; throws when an awaited step fails (a library that cannot be
// opened, a session store that cannot be read). The root view is made as a
// child of host (null: none), the window that will show it. beforeFirstScreen
// (when set) runs just before the first screen is built.
RootView* startServices(QWidget* host = nullptr,
                        const std::function<void()>& beforeFirstScreen = {});

}  // namespace fenk::app
