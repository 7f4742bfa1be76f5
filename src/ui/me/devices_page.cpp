/*
 * Shows the account's devices and signs others out. build() redraws the whole column from loading_
 * and devices_, and load() calls it twice, once to show the loading state and once for the
 * outcome. kick() and kickOthers() differ only in their texts and back-end call; both run through
 * signOut(), which confirms, calls, reports and then loads again. Since loads can overlap,
 * generation_ decides which one may still change the page.
 */
#include "ui/me/devices_page.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/clock.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/kit/lifetime.h"
#include "ui/me/me_row.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::me {

using i18n::t;

namespace {

constexpr qint64 kDayMs = 86'400'000;

// This application's own platform, as the back end names it.
const QString kOwnPlatform = QStringLiteral("Windows");

}  // namespace

DevicesPage::DevicesPage(QWidget* parent) : MePage(t("devices.title"), parent) {
    setObjectName("devicesPage");
    auto* refresh = new BarButton(
        t("devices.refresh"), [this] { launch(this, load()); }, nullptr, TgX::tg(this).accent);
    refresh->setObjectName("refresh");
    addBarAction(refresh);
    build();
    launch(this, load());
}

// A platform without an entry is shown under the back end's own name. The table is built on each
// call, so its translated names are looked up afresh.
QString DevicesPage::nameOf(const QString& platform) {
    const QHash<QString, QString> names{
        {"IOS", "iPhone"},          {"Android", t("devices.android")},
        {"Web", t("devices.web")},  {"IPad", "iPad"},
        {"AndroidPad", t("devices.androidPad")},
        {"Windows", "Windows"},     {"OSX", "Mac"},
        {"Linux", "Linux"}};
    return names.value(platform, platform);
}

QString DevicesPage::whenText(const std::optional<QDateTime>& time, const QDateTime& now) {
    if (!time) return QString();
    // Whole 24-hour spans, with the remainder dropped: 50 hours give 2 days, 167 hours still give
    // 6, and 168 hours give 7 and switch to the date.
    const qint64 days = (now.toMSecsSinceEpoch() - time->toMSecsSinceEpoch()) / kDayMs;
    const QDateTime local = time->toLocalTime();
    if (days >= 1 && days <= 6) return t("devices.daysAgo", {{"n", QString::number(days)}});
    if (days >= 7) {
        const QDate d = local.date();
        return QStringLiteral("%1/%2/%3").arg(d.year()).arg(d.month()).arg(d.day());
    }
    return t("devices.today", {{"time", local.toString("HH:mm")}});
}

// Empty when the session has no store, so callers pass an empty ID on instead of failing.
QString DevicesPage::me() const {
    SessionStore* store = auth::im().store();
    return store ? store->deviceID() : QString();
}

QCoro::Task<> DevicesPage::load() {
    // Each load takes a new number, which makes the replies of earlier loads stale. If a refresh
    // takes 3 while load 2 is waiting, the reply to 2 finds generation_ at 3 and is dropped.
    const quint64 generation = ++generation_;
    loading_ = true;
    build();
    Alive alive(this);
    try {
        QCoro::Task<QList<api::DeviceInfo>> asking = auth::im().biz().devices(me());
        QList<api::DeviceInfo> list = co_await std::move(asking);
        // A stale load leaves without touching loading_, because the newer load still needs it set
        // and will clear it.
        if (!alive || generation != generation_) co_return;
        devices_ = std::move(list);
    } catch (...) {
        // A current failure goes on to the final build() with devices_ unchanged, so the previous
        // list returns below the toast.
        if (!alive || generation != generation_) co_return;
        common::toast(this, t("devices.loadFailed",
                              {{"err", common::errText(std::current_exception())}}));
    }
    loading_ = false;
    build();
}

void DevicesPage::build() {
    clearColumn();
    QVBoxLayout* col = column();
    if (loading_) {
        addLoading();
        return;
    }
    col->addWidget(new SectionHeader(t("devices.thisDevice")));
    // Made from the fixed platform name and not from devices_, so it is there even when the list
    // is empty or could not be loaded.
    auto* self = new MeRow("this-device", MeGlyph::Computer, nameOf(kOwnPlatform),
                           t("devices.current"), MeRow::Look{.chevron = false});
    self->setEnabled(false);
    col->addWidget(self);

    // The current device already has its row above; leaving it in would list it twice and offer to
    // sign it out. With no others, the sign-out rows are omitted too.
    QList<api::DeviceInfo> others;
    for (const auto& d : devices_)
        if (!d.current) others.append(d);
    if (!others.isEmpty()) {
        auto* all = new MeRow("kick-all", MeGlyph::Logout, t("devices.kickAllRow"),
                              MeRow::Look{.danger = true, .chevron = false});
        connect(all, &QAbstractButton::clicked, this, [this] { launch(this, kickOthers()); });
        col->addSpacing(12);
        col->addWidget(all);
        col->addWidget(new SectionHeader(t("devices.others")));
        QList<QWidget*> rows;
        // One instant for the whole list, so that the rows are measured against the same time.
        const QDateTime now = Clock::I().now();
        for (const auto& d : others) {
            const QString sub = d.online ? t("devices.online")
                                         : t("devices.lastLogin", {{"when", whenText(d.lastLogin, now)}});
            auto* row = new MeRow("device-" + d.deviceID,
                                  d.platform == "Web" ? MeGlyph::Computer : MeGlyph::Phone,
                                  nameOf(d.platform), sub,
                                  MeRow::Look{.chevron = false, .trailing = t("devices.kickBtn")});
            // The device is captured by value, as the loop's copy is gone by the time of a click
            // and load() may replace devices_.
            connect(row, &QAbstractButton::clicked, this, [this, d] { launch(this, kick(d)); });
            rows.append(row);
        }
        col->addWidget(meGroup(rows));
    }
    col->addWidget(meFootnote(t("devices.foot")));
}

// Takes the device by value because a coroutine keeps its parameters across suspension, while a
// reference could dangle once the list is rebuilt.
QCoro::Task<> DevicesPage::kick(api::DeviceInfo device) {
    QCoro::Task<> flow = signOut(
        t("devices.kickTitle"),
        {.body = t("devices.kickMsg", {{"name", nameOf(device.platform)}}),
         .ok = t("devices.kickBtn"),
         .danger = true},
        [this, id = device.deviceID] { return auth::im().biz().logoutDevice(id, me()); },
        t("devices.kicked"));
    co_await std::move(flow);
}

QCoro::Task<> DevicesPage::kickOthers() {
    QCoro::Task<> flow = signOut(
        t("devices.kickAllTitle"),
        {.body = t("devices.kickAllMsg"), .ok = t("devices.kickAllBtn"), .danger = true},
        [this] { return auth::im().biz().logoutOtherDevices(me()); }, t("devices.othersKicked"));
    co_await std::move(flow);
}

// The call comes as a function and not as a running task, so nothing is sent until the user has
// confirmed. A declined question ends the flow without a toast.
QCoro::Task<> DevicesPage::signOut(QString title, common::ConfirmOptions ask,
                                   std::function<QCoro::Task<Json>()> call, QString done) {
    QCoro::Task<bool> asking = common::confirm(this, std::move(title), std::move(ask));
    QCoro::Task<bool> guarded = guard(this, std::move(asking));
    if (!co_await std::move(guarded)) co_return;
    Alive alive(this);
    try {
        QCoro::Task<Json> out = call();
        co_await std::move(out);
    } catch (...) {
        if (alive)
            common::toast(this, t("devices.opFailed",
                                  {{"err", common::errText(std::current_exception())}}));
        // Leaves before the reload, which keeps the list on screen as it was.
        co_return;
    }
    if (!alive) co_return;
    common::toast(this, done);
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
}

}  // namespace fenk::ui::me

#include "moc_devices_page.cpp"
