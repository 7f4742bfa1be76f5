#pragma once
// The application as the runner sees it: one call that brings the services up
// and returns the root view to host in the main window.
#include <QString>

#include <functional>

class QWidget;

#if defined(_WIN32)
#define FENK_APP_API __declspec(dllexport)
#else
#define FENK_APP_API __attribute__((visibility("default")))
#endif

namespace fenk::app {

// Parent folder of the resolved path of the running executable.
FENK_APP_API QString programFolder();

// Puts the application's style, font and theme on the application. The
// runner calls it before it makes its windows, so they are styled once, not
// made with the platform's style and styled again; start() does it otherwise.
FENK_APP_API void installTheme();

// Starts the application and returns its root view, made as a child of host
// (the window that shows it, so its screens are styled once) or, without a
// host, owned by the caller. beforeFirstScreen (when set) runs once the
// services are up, just before the first screen is built and its text measured.
FENK_APP_API QWidget* start(QWidget* host = nullptr,
                            const std::function<void()>& beforeFirstScreen = {});

}  // namespace fenk::app
