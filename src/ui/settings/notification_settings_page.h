#pragma once
// Notification settings: the system permission, message text in notices
// (the server-mirrored "hidePreview"), the chime and the call ringtone.
#include "ui/me/me_page.h"

#include <qcoro/qcorotask.h>

namespace fenk::ui::settings {

class MeRow;
class SettingRow;

class NotifySettingsPage : public me::MePage {
    Q_OBJECT
public:
    explicit NotifySettingsPage(QWidget* parent = nullptr);

    // Fetches the preference object and shows its "hidePreview".
    QCoro::Task<> load();

private:
    void showPreview(bool hide);
    QCoro::Task<> setPreview(bool show);
    QCoro::Task<> askPermission();

    SettingRow* preview_;
    SettingRow* chime_;
    MeRow* ringtone_;
};

}  // namespace fenk::ui::settings
