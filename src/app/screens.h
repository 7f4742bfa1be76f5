#pragma once
// The first screens of the root view.
#include <QString>

#include <optional>

class QWidget;

namespace fenk::app {

// The root view's first screen while signed out, made inside parent.
QWidget* signInScreen(std::optional<QString> notice, QWidget* parent = nullptr);

}  // namespace fenk::app
