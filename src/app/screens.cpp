#include "app/screens.h"

#include "ui/kit/page.h"

namespace fenk::app {

QWidget* signInScreen(std::optional<QString> notice) {
    return new ui::Page(notice.value_or(QString()));
}

}  // namespace fenk::app
