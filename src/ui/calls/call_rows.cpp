/*
 * Offers voice call, video call and ringtone rows for one user. The call rows hand the user and
 * the kind of call to the start_ callback and show any message it returns. The ringtone row opens
 * a picker and then reads the preference again.
 */
#include "ui/calls/call_rows.h"

#include "calls/ringtone_prefs.h"
#include "services/i18n.h"
#include "ui/calls/ringtone_page.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/nav.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/common.h"

#include <QVBoxLayout>

namespace fenk::ui::calls {

CallRows::CallRows(QString userID, fenk::calls::RingtonePrefs& prefs, Start start, QWidget* parent)
    : QWidget(parent), userID_(std::move(userID)), prefs_(prefs), start_(std::move(start)) {
    setObjectName(QStringLiteral("profileCallRows"));
    using settings::MeRow;
    using settings::SettingsIcon;
    auto* voice = new MeRow(QStringLiteral("profile-voice-call"), SettingsIcon::phone, i18n::t("call.voice"), {},
                            [this] { launch(this, call(QStringLiteral("voice"))); });
    auto* video = new MeRow(QStringLiteral("profile-video-call"), SettingsIcon::videoCamera, i18n::t("call.video"), {},
                            [this] { launch(this, call(QStringLiteral("video"))); });
    tone_ = new MeRow(QStringLiteral("profile-ringtone"), SettingsIcon::volume, i18n::t("call.ringtone.friendRow"), {},
                      [this] { launch(this, pickTone()); });
    voice->setObjectName(QStringLiteral("profile-voice-call"));
    video->setObjectName(QStringLiteral("profile-video-call"));
    tone_->setObjectName(QStringLiteral("profile-ringtone"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(settings::meRowGroup({voice, video, tone_}));
    // Must follow the creation of tone_, which refreshTone() uses unchecked.
    refreshTone();
}

void CallRows::refreshTone() {
    tone_->setValue(ringtone_page::toneLabel(prefs_.friendTone(userID_)));
}

QCoro::Task<> CallRows::call(QString kind) {
    // The callback may be empty, in which case the call rows do nothing.
    if (!start_) co_return;
    Alive alive(this);
    auto starting = start_(userID_, std::move(kind));
    const std::optional<QString> said = co_await std::move(starting);
    // No value and an empty text both mean there is nothing to tell the user.
    if (alive && said && !said->isEmpty()) common::toast(this, *said);
}

QCoro::Task<> CallRows::pickTone() {
    Alive alive(this);
    auto opening = nav::push(this, new RingtonePage(prefs_, userID_));
    co_await std::move(opening);
    // The picker returns no tone; it works on prefs_, so the row reads its label from there again
    // whether or not the choice changed.
    if (alive) refreshTone();
}

}  // namespace fenk::ui::calls

#include "moc_call_rows.cpp"
