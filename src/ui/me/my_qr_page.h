#pragma once
// My QR code: the public profile link as a QR code on a card with the own
// avatar and name, and a button that copies an invitation with the link.
#include <qcoro/qcorotask.h>

#include "ui/me/me_page.h"

class QPushButton;

namespace fenk {
class Im;
}

namespace fenk::ui::me {

class MyQrPage : public MePage {
    Q_OBJECT
public:
    explicit MyQrPage(Im& im, QWidget* parent = nullptr);
    MyQrPage(QWidget* parent = nullptr);

    bool loaded() const { return loaded_; }
    QString link() const;
    // The invitation text that the copy button puts on the clipboard.
    QString shareText() const;

private:
    void rebuildCard();
    QCoro::Task<> load();

    Im& im_;
    QString username_;
    bool loaded_ = false;
    QPushButton* copy_ = nullptr;
};

}  // namespace fenk::ui::me
