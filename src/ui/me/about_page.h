#pragma once
// About: the application's icon, name and version, the update check, the web
// site and the contact mailbox.
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "ui/me/me_page.h"

namespace fenk {
struct AvailableUpdate;
}

namespace fenk::ui::me {

// The web site and the contact mailbox: FENK_WEB_SITE and FENK_SUPPORT_EMAIL,
// else the public web host's site and its support address.
struct AboutLinks {
    QString site;
    QString email;
    static AboutLinks current();
};

class AboutPage : public MePage {
    Q_OBJECT
public:
    explicit AboutPage(QString version, QWidget* parent = nullptr);

    // Finds an update (default: the updater's manual check); tests replace it.
    using Check = std::function<QCoro::Task<std::optional<AvailableUpdate>>()>;
    static void setCheckForTests(Check check);

    QCoro::Task<> checkUpdate();
};

}  // namespace fenk::ui::me
