#pragma once
// Brings the services up in their fixed order and answers the root view.
#include <QString>

class QWidget;

namespace fenk::app {

class RootView;

// Runs start-up; throws when an awaited step fails (a library that cannot be
// opened, a session store that cannot be read).
RootView* startServices();

}  // namespace fenk::app
