#pragma once
// Privacy: who may message, see, forward, invite and send voice to the user
// (the server-mirrored keys of "/me/prefs", enforced by the back end), the
// feed's personalisation, and the lists that belong to privacy.
#include "ui/me/me_page.h"

#include <qcoro/qcorotask.h>

#include <functional>

#include "ui/settings/settings_icons.h"
#include "util/json.h"

namespace fenk::ui::settings {

class MeRow;
class SettingRow;

class PrivacyPage : public me::MePage {
    Q_OBJECT
public:
    explicit PrivacyPage(QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> loadPersonalized();

private:
    SettingRow* addSwitch(const char* key, const QString& title, const QString& subtitle, SettingsIcon icon);
    void showVoice(const QString& value);
    void showInvites(int count);
    // Writes one key; revert shows the earlier value again when the write fails.
    QCoro::Task<> save(QString key, Json value, std::function<void()> revert);
    QCoro::Task<> pickVoice(QString value);
    QCoro::Task<> setPersonalized(bool on);
    void open(QWidget* page);

    SettingRow* friendsOnly_;
    SettingRow* hidePresence_;
    SettingRow* forwardName_;
    SettingRow* inviteApproval_;
    MeRow* invites_;
    SettingRow* personalized_ = nullptr;
    QList<SettingRow*> voiceRows_;
    QString voice_ = QStringLiteral("all");
    MeRow* nudge_;
};

}  // namespace fenk::ui::settings
