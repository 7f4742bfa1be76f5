#pragma once
// The root view: the root navigator, whose first screen is the sign-in screen
// while nobody is signed in and the signed-in home of the current user
// otherwise. A language change or another user rebuilds that first screen.
#include <QWidget>

#include <functional>
#include <optional>

namespace fenk {
class Im;
}
namespace fenk::ui {
class Navigator;
}

namespace fenk::app {

class RootView : public QWidget {
    Q_OBJECT
public:
    // A first screen is made as a child of parent (the navigator that shows
    // it), so it is styled once rather than again when it moves in.
    using SignInFactory = std::function<QWidget*(std::optional<QString> notice, QWidget* parent)>;
    using HomeFactory = std::function<QWidget*(QWidget* parent)>;

    RootView(Im& im, SignInFactory signIn, HomeFactory home, QWidget* parent = nullptr);

    ui::Navigator* navigator() const { return navigator_; }
    // Builds the first screen again when the sign-in state, the user or the
    // language changed since the last build (or always when forced).
    void rebuild(bool force = false);

private:
    Im& im_;
    SignInFactory signIn_;
    HomeFactory home_;
    ui::Navigator* navigator_;
    QString builtFor_;
};

}  // namespace fenk::app
