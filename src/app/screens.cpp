/*
 * Builds the sign-in page inside the given parent and hands on the sign-out notice.
 */
#include "app/screens.h"

#include "ui/auth/auth_page.h"

namespace fenk::app {

QWidget* signInScreen(std::optional<QString> notice, QWidget* parent) {
    return new ui::auth::AuthPage(std::move(notice), false, QString(), parent);
}

}  // namespace fenk::app
