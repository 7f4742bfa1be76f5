#pragma once
// Connects start-up's open-chat, route-link and show-update actions to the
// home window's navigation, link routing and update dialog.
class QWidget;

namespace fenk {
class Im;
}

namespace fenk::app {

class AppShell;

void wireHome(AppShell& shell);
// The root view's first screen while signed in, made inside parent.
QWidget* homeScreen(Im& im, QWidget* parent = nullptr);

}  // namespace fenk::app
