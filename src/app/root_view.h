#pragma once
#include <QWidget>

namespace fenk::app {

// The root view: hosts the sign-in screen or the home window.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(QWidget* parent = nullptr);
};

}  // namespace fenk::app
