/*
 * Shows one group setting as a switch with a hint line and writes changes back to the server.
 * load() fetches the value once at construction and reveals the row through show(bool), which
 * keeps value_, the switch and the hint in step. A click goes to flip(), which shows the new value
 * first, sends it, and calls show(bool) again with the old one if the request throws.
 */
#include "ui/gcalls/gcall_admin_switch.h"

#include "gcalls/gcall_service.h"
#include "im/session/im_async.h"
#include "services/i18n.h"
#include "ui/kit/switch.h"
#include "ui/theme/theme.h"
#include "ui/widgets/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace fenk::ui::gcalls {

using fenk::gcalls::GcallService;

GcallAdminOnlySwitch::GcallAdminOnlySwitch(QString groupID, GcallService& service, QWidget* parent)
    : QWidget(parent), groupID_(std::move(groupID)), service_(service) {
    setObjectName(QStringLiteral("gcall-admin-only"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 8, 16, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(i18n::t("gcall.setting.adminOnly"));
    title->setFont(uiFont(15.5));
    texts->addWidget(title);
    hint_ = new QLabel;
    hint_->setObjectName(QStringLiteral("hint"));
    hint_->setProperty("role", "muted");
    hint_->setFont(uiFont(13));
    hint_->setWordWrap(true);
    texts->addWidget(hint_);
    h->addLayout(texts, 1);
    switch_ = new Switch;
    switch_->setObjectName(QStringLiteral("gcall-admin-only-switch"));
    switch_->setCheckable(true);
    h->addWidget(switch_);
    // clicked comes from the user's action and not from setChecked(), so show() can set the switch
    // without starting another request.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) { flip(on); });
    setVisible(false);
    load();
}

// This overload hides QWidget::show() inside the class, which is why the row is revealed with
// setVisible(true).
void GcallAdminOnlySwitch::show(bool on) {
    value_ = on;
    switch_->setChecked(on);
    hint_->setText(i18n::t(on ? "gcall.setting.adminOnlyOn" : "gcall.setting.adminOnlyOff"));
    setVisible(true);
}

void GcallAdminOnlySwitch::load() {
    if (!service_.deps() || !service_.deps()->api) return;
    QPointer<GcallAdminOnlySwitch> self(this);
    auto api = service_.deps()->api;
    // The lambda captures nothing: its closure is gone once this statement ends, while the
    // arguments live on in the coroutine's frame. The shared_ptr keeps the api alive across the
    // await.
    im_async::spawn([](QPointer<GcallAdminOnlySwitch> s, std::shared_ptr<fenk::gcalls::GcallApi> a,
                       QString gid) -> QCoro::Task<> {
        try {
            auto asking = a->group(gid);
            const fenk::gcalls::GcallGroup g = co_await std::move(asking);
            // A failed request skips this, so value_ stays empty and the row stays hidden.
            if (s) s->show(g.adminOnly);
        } catch (...) {
        }
    }(self, api, groupID_));
}

void GcallAdminOnlySwitch::flip(bool on) {
    // Without a loaded value there is nothing to go back to, so no request is sent.
    if (!value_ || !service_.deps() || !service_.deps()->api) return;
    // Read before show(on), which overwrites value_.
    const bool before = *value_;
    show(on);
    QPointer<GcallAdminOnlySwitch> self(this);
    auto api = service_.deps()->api;
    im_async::spawn([](QPointer<GcallAdminOnlySwitch> s, std::shared_ptr<fenk::gcalls::GcallApi> a, QString gid,
                       bool value, bool previous) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            auto setting = a->setAdminOnly(gid, value);
            co_await std::move(setting);
        } catch (...) {
            failure = std::current_exception();
        }
        // If the widget died during the request, there is no switch to set back and no place for
        // the toast.
        if (!failure || !s) co_return;
        s->show(previous);
        common::toast(s, fenk::gcalls::gcall_models::gcallErrText(failure));
    }(self, api, groupID_, on, before));
}

}  // namespace fenk::ui::gcalls

#include "moc_gcall_admin_switch.cpp"
