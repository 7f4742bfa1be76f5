#pragma once
// The QR scanner: a QR sign-in link opens the confirmation page, any other
// link of the application goes to the share-link router. This desktop build
// has no camera scanner, so the camera area says so and the picture option
// ("album") reads a code from a picture file.
#include <qcoro/qcorotask.h>

#include <optional>

#include "ui/kit/page.h"

namespace fenk::ui::auth {

class ScanPage : public Page {
    Q_OBJECT
public:
    explicit ScanPage(QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    QString hint() const { return hint_; }

    // One scanned text (nothing: no code found); one at a time.
    QCoro::Task<> handle(std::optional<QString> text);
    QCoro::Task<> fromPhoto();

private:
    void setHint(const QString& key);

    bool busy_ = false;
    QString hint_;
    QWidget* camera_;
};

}  // namespace fenk::ui::auth
