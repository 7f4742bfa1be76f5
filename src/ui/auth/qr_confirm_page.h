#pragma once
// The signed-in side of a QR sign-in: tells the back end this account scanned
// the code, shows which platform and address asked, and confirms or cancels.
#include <qcoro/qcorotask.h>

#include <optional>

#include "api/records/user_records.h"
#include "ui/auth/auth_scaffold.h"

class QLabel;
class QPushButton;

namespace fenk::ui::auth {

class PrimaryButton;

class QrConfirmPage : public AuthScaffold {
    Q_OBJECT
public:
    explicit QrConfirmPage(const QString& token, QWidget* parent = nullptr);

    const std::optional<api::QrScanned>& scanned() const { return scanned_; }
    const QString& error() const { return error_; }
    bool busy() const { return busy_; }

private:
    QCoro::Task<> scan();
    QCoro::Task<> confirm();
    QCoro::Task<> cancel();
    void refresh();

    QString token_;
    std::optional<api::QrScanned> scanned_;
    QString error_;
    bool busy_ = false;

    QLabel* reading_;
    QWidget* cannot_;
    QLabel* errorText_;
    QWidget* ask_;
    QLabel* askTitle_;
    QLabel* from_;
    PrimaryButton* confirm_;
    QPushButton* cancel_;
};

// A desktop computer drawn from the theme (the confirmation page's picture).
class DesktopGlyph : public QWidget {
    Q_OBJECT
public:
    explicit DesktopGlyph(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace fenk::ui::auth
