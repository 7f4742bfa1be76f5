#pragma once
// What the sign-in screens reach outside themselves: the IM session (Im::I()
// unless a test hands in its own) and the screens of other areas that are
// wired in by the application (the devices page, the share-link router, the
// picture picker).
#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>

#include <functional>
#include <stdexcept>

namespace fenk {
class Im;
}

namespace fenk::ui::auth {

Im& im();
// nullptr goes back to Im::I().
void setIm(Im* instance);

struct AuthHooks {
    // The signed-in devices page that replaces the QR confirmation after a
    // confirmed sign-in; without one the confirmation page just closes.
    std::function<QWidget*()> devicesPage;
    // Opens a scanned link of the application; false when it is not one.
    std::function<QCoro::Task<bool>(QString link, QWidget* context)> openShareLink;
    // Lets the user choose one picture; the empty text when none was chosen.
    std::function<QCoro::Task<QString>(QWidget* context)> pickPicture;
};
AuthHooks& hooks();

// A page's own refusal of a request (a missing account, e-mail or phone):
// the message is a text key, shown translated by the code button.
class StateError : public std::runtime_error {
public:
    explicit StateError(const QString& key) : std::runtime_error(key.toStdString()), key(key) {}
    QString key;
};

}  // namespace fenk::ui::auth
