#pragma once
// Chat settings: folders, the message menu, the sticker mascot (chosen
// here, kept device-wide as "stickerMascot") and, for the desktop, the
// composer toolbar and the keyboard shortcuts.
#include "ui/me/me_page.h"

#include <qcoro/qcorotask.h>

namespace fenk::ui::settings {

class SettingRow;

class ChatSettingsPage : public me::MePage {
    Q_OBJECT
public:
    explicit ChatSettingsPage(QWidget* parent = nullptr);

    static QString currentMascot();
    QCoro::Task<> pickMascot();

private:
    void showMascot();
    void open(QWidget* page);

    QWidget* mascotRow_;
};

}  // namespace fenk::ui::settings
