#pragma once
// The first screens of the root view.
#include <QString>

#include <optional>

class QWidget;

namespace fenk::app {

QWidget* signInScreen(std::optional<QString> notice);

}  // namespace fenk::app
