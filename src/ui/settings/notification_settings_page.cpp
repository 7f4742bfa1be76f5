/*
 * Shows the notification switches and saves changes to them. The page first fills its rows from
 * local state, then load() fetches the server's preview setting and replaces the shown value. A
 * change of the preview switch is shown at once, sent to the server and applied locally only after
 * that succeeds; on failure load() brings back the server's value. The chime is set directly,
 * without a server call from this page.
 */
#include "ui/settings/notification_settings_page.h"

#include <QVBoxLayout>

#include "api/biz_api.h"
#include "im/pipeline/notifier.h"
#include "im/session/im.h"
#include "ui/auth/auth_env.h"
#include "services/i18n.h"
#include "services/session_store.h"
#include "im/pipeline/notifier_prefs.h"
#include "services/settings_prefs.h"
#include "ui/kit/lifetime.h"
#include "ui/me/me_row.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_rows.h"
#include "ui/settings/settings_hooks.h"
#include "ui/widgets/common.h"

namespace fenk::ui::settings {

using i18n::t;

NotifySettingsPage::NotifySettingsPage(QWidget* parent) : MePage(t("me.notify"), parent) {
    setObjectName("notifySettingsPage");
    auto* permission = new MeRow("notif-permission", SettingsIcon::bell, t("settings.notifPermission"),
                                 {.sub = t("app.settingsTab.notifPermissionSub")});
    preview_ = new SettingRow("show-preview", t("settings.showPreview"), {.end = RowEnd::toggle, .icon = SettingsIcon::eye});
    chime_ = new SettingRow("chime", t("settings.chime"), {.end = RowEnd::toggle, .icon = SettingsIcon::volume});
    ringtone_ = new MeRow("settings-ringtone", SettingsIcon::phone, t("call.ringtone.title"));
    column()->addSpacing(12);
    column()->addWidget(meRowGroup({permission, preview_, chime_, ringtone_}));
    column()->addSpacing(24);

    SessionStore* store = auth::im().store();
    // Without a store the setting counts as not hidden, so the switch starts on.
    showPreview(store && store->getBool(settings_prefs::kHidePreview, false));
    chime_->setChecked(Notifier::I().chime);
    ringtone_->setValue(settingsHooks().ringtoneLabel ? settingsHooks().ringtoneLabel() : QString());

    connect(permission, &QAbstractButton::clicked, this, [this] { launch(this, askPermission()); });
    connect(preview_, &QAbstractButton::clicked, this, [this](bool on) { launch(this, setPreview(on)); });
    connect(chime_, &QAbstractButton::clicked, this, [](bool on) { settings_prefs::setChime(auth::im(), on); });
    connect(ringtone_, &QAbstractButton::clicked, this, [this] {
        // The ringtone hooks are optional: without this one a click does nothing, and without
        // ringtoneLabel the row has no value.
        if (!settingsHooks().openRingtone) return;
        // The page is a parameter, not a capture, because a coroutine keeps its parameters for its
        // whole run, while a lambda's captures go away with the lambda object.
        launch(this, [](NotifySettingsPage* page) -> QCoro::Task<> {
            Alive alive(page);
            QCoro::Task<> picking = settingsHooks().openRingtone(page);
            co_await std::move(picking);
            if (alive && settingsHooks().ringtoneLabel)
                page->ringtone_->setValue(settingsHooks().ringtoneLabel());
        }(this));
    });
    // This comes last because load() writes to preview_, which has to exist by then.
    launch(this, load());
}

// The stored flag says hide and the switch says show, hence the negation. In Qt, setChecked() does
// not emit clicked(), so showing a value does not start a save.
void NotifySettingsPage::showPreview(bool hide) {
    preview_->setChecked(!hide);
}

QCoro::Task<> NotifySettingsPage::load() {
    Alive alive(this);
    try {
        auto fetch = auth::im().biz().getPrefs();
        const Json prefs = co_await fetch;
        // If the page was closed during the fetch, the answer is dropped and not applied locally
        // either.
        if (!alive) co_return;
        const bool hide = settings_prefs::flagOf(prefs, settings_prefs::kHidePreview);
        showPreview(hide);
        settings_prefs::applyHidePreview(auth::im(), hide);
    } catch (...) {
        // The shown value, the local copy and the Notifier stay as they were.
    }
}

QCoro::Task<> NotifySettingsPage::setPreview(bool show) {
    const bool hide = !show;
    showPreview(hide);
    Alive alive(this);
    try {
        auto put = auth::im().biz().putPrefs({{settings_prefs::kHidePreview, hide}});
        co_await put;
        // No check of alive is needed here, since this call uses nothing of the page; the saved
        // setting takes effect even after the page is closed.
        settings_prefs::applyHidePreview(auth::im(), hide);
        co_return;
    } catch (...) {
        // The toast needs a living page, and the error text must be read inside the handler, where
        // current_exception() still holds the error. The reload stands after the handler because
        // C++ does not allow co_await inside a catch block.
        if (!alive) co_return;
        common::toast(this, t("settings.saveFailed", {{"err", common::errText(std::current_exception())}}));
    }
    // The server's value replaces the one shown.
    QCoro::Task<> reload = load();
    co_await std::move(reload);
}

QCoro::Task<> NotifySettingsPage::askPermission() {
    Alive alive(this);
    QCoro::Task<bool> asking = Notifier::I().requestPermission();
    const bool allowed = co_await std::move(asking);
    // The answer may arrive after the page is closed. It only picks the toast's text; the page
    // stores nothing.
    if (!alive) co_return;
    common::toast(this, t(allowed ? "settings.notifOn" : "app.settingsTab.allowNotif"));
}

}  // namespace fenk::ui::settings
