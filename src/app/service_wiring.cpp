/*
 * Gives the folders store, the presence line and the activity pings their way to the server. The
 * stored functions keep a pointer to im and ask it for its client at each call, so they follow a
 * change of account, and im has to outlive them. ActivityReports watches the sign-in state and the
 * user id and keeps at most one run of pings going.
 */
#include "app/service_wiring.h"

#include "api/biz_api.h"
#include "api/origin.h"
#include "desktop/activity.h"
#include "im/kinds/folders_store.h"
#include "im/session/im.h"
#include "services/share_link.h"
#include "ui/widgets/presence_text.h"

#include <QPointer>

#include <stdexcept>

namespace fenk::app {
namespace {

constexpr const char* kWebHostVariable = "FENK_WEB_HOST";
constexpr const char* kDefaultWebHost = "zolva.app";

// Throws when signed out. The callers are coroutines, so the error travels in their task and
// surfaces where that task is awaited.
api::BizApi& signedInBiz(Im& im) {
    if (!im.signedIn()) throw std::runtime_error("not signed in");
    return im.biz();
}

}  // namespace

QString webHostSetting() {
    const QString set = qEnvironmentVariable(kWebHostVariable).trimmed();
    // A variable holding only spaces is empty after trimming and counts as unset.
    return set.isEmpty() ? QString::fromLatin1(kDefaultWebHost) : set;
}

void configureLinkHosts() {
    share_link::setLinkHosts({api::Origin::get(), webHostSetting()});
}

void wireAccountStores(Im& im) {
    Im* imp = &im;
    Folders::Deps folders;
    folders.currentUser = [imp] { return imp->userID(); };
    folders.fetch = [imp]() -> QCoro::Task<Json> {
        QCoro::Task<Json> asking = signedInBiz(*imp).folders();
        co_return co_await std::move(asking);
    };
    folders.save = [imp](Json list) -> QCoro::Task<Json> {
        QCoro::Task<Json> putting = signedInBiz(*imp).saveFolders(std::move(list));
        co_return co_await std::move(putting);
    };
    Folders::I().setDeps(std::move(folders));

    ui::PresenceText::setFetch([imp](QString userID) -> QCoro::Task<ui::Presence> {
        QCoro::Task<api::Presence> asking = signedInBiz(*imp).presence(std::move(userID));
        const api::Presence p = co_await std::move(asking);
        co_return ui::Presence{p.online, p.hidden, p.lastSeen};
    });
}

ActivityReports::ActivityReports(Im& im, QObject* parent) : QObject(parent), im_(im) {
    im_.signedIn.watch(this, [this](const bool&) { follow(); });
    im_.userID.watch(this, [this](const std::optional<QString>&) { follow(); });
    follow();
}

ActivityReports::~ActivityReports() {
    if (stop_) stop_();
}

void ActivityReports::follow() {
    const QString user = im_.signedIn() ? im_.userID().value_or(QString()) : QString();
    // Nothing to do if the user is the same and the pings already run exactly when there is a
    // user. At a signed-out start both sides are empty, so this returns.
    if (user == reportingFor_ && (bool(stop_) == !user.isEmpty())) return;
    // The exchange empties stop_ before the old function runs, so it cannot be called a second
    // time from the destructor.
    if (stop_) std::exchange(stop_, nullptr)();
    // Set before the pings start, because each ping compares its own user with this field and
    // would otherwise be skipped.
    reportingFor_ = user;
    if (user.isEmpty()) return;
    QPointer<ActivityReports> self(this);
    stop_ = startActivityReports([self, user]() -> QCoro::Task<> {
        // A ping for an account that is no longer the active one is not sent.
        if (!self || self->reportingFor_ != user) co_return;
        QCoro::Task<Json> ping = self->im_.biz().reportActive();
        co_await std::move(ping);
    });
}

}  // namespace fenk::app

#include "moc_service_wiring.cpp"
