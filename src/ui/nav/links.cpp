#include "ui/nav/links.h"

#include <QHash>
#include <QUrl>

#include "desktop/open_outside.h"
#include "api/records/bot_payload.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "services/share_link.h"
#include "ui/auth/qr_confirm_page.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/nav.h"
#include "ui/nav/placeholder_page.h"
#include "ui/widgets/common.h"

namespace fenk::links {
namespace {

using ui::Alive;

QHash<QString, PageFactory>& pages() {
    static QHash<QString, PageFactory> table;
    return table;
}

JoinByToken& joiner() {
    static JoinByToken join;
    return join;
}

Launcher& launcher() {
    static Launcher launch = [](const QString& url) { return outside::openWebLink(url); };
    return launch;
}

std::optional<UserLookup>& lookupOverride() {
    static std::optional<UserLookup> lookup;
    return lookup;
}

// Placeholder titles of the kinds whose screens come later.
QString placeholderTitle(const QString& kind) {
    static const QHash<QString, const char*> keys = {
        {"groupInvites", "app.links.page.groupInvites"}, {"myBots", "app.links.page.myBots"},
        {"myBotsNew", "app.links.page.myBotsNew"},       {"myBot", "app.links.page.myBot"},
        {"botSquare", "app.links.page.botSquare"},       {"note", "app.links.page.note"},
        {"channel", "app.links.page.channel"},           {"userProfile", "app.links.page.userProfile"},
        {"botAddToChat", "app.links.page.botAddToChat"}, {"joinGroup", "app.links.page.joinGroup"}};
    return i18n::t(keys.value(kind, "app.links.page.other"));
}

UserLookup signedInLookup() {
    UserLookup l;
    l.untilReady = [] { return Im::I().untilReady(); };
    l.resolve = [](QString ref) -> QCoro::Task<std::optional<QString>> {
        QCoro::Task<std::optional<api::PublicUser>> asked = Im::I().biz().resolveUser(ref);
        std::optional<api::PublicUser> user = co_await std::move(asked);
        if (!user) co_return std::nullopt;
        co_return user->userID;
    };
    l.selfID = [] { return Im::I().userID().value_or(QString()); };
    l.botUsername = [](QString userID) -> QCoro::Task<std::optional<QString>> {
        QCoro::Task<std::optional<BotProfile>> asked = Im::I().bots().profile(userID);
        std::optional<BotProfile> bot = co_await std::move(asked);
        if (!bot) co_return std::nullopt;
        co_return bot->username;
    };
    return l;
}

QCoro::Task<> pushAndWait(const QWidget* context, QWidget* page) {
    QCoro::Task<std::optional<bool>> pushed = nav::push(context, page);
    co_await std::move(pushed);
}

QCoro::Task<> openUser(const QWidget* context, QString link, QString ref, Alive alive) {
    const UserLookup lookup = lookupOverride().value_or(signedInLookup());
    try {
        QCoro::Task<std::optional<QString>> resolved = lookup.resolve(ref);
        std::optional<QString> userID = co_await std::move(resolved);
        if (!alive) co_return;
        if (!userID) {
            common::toast(context, i18n::t("shareLink.notFound"));
            co_return;
        }
        if (*userID == lookup.selfID()) {
            common::toast(context, i18n::t("app.me.links.selfCard"));
            co_return;
        }
        if (const auto start = share_link::startGroupParam(link)) {
            QCoro::Task<std::optional<QString>> asked = lookup.botUsername(*userID);
            std::optional<QString> botName = co_await std::move(asked);
            if (!alive) co_return;
            if (botName && !botName->isEmpty()) {
                QCoro::Task<> step1 = pushAndWait(context, pageFor("botAddToChat", *botName + "\n" + *start));
                co_await std::move(step1);
                co_return;
            }
        }
        QCoro::Task<> step2 = pushAndWait(context, pageFor("userProfile", *userID));
        co_await std::move(step2);
    } catch (...) {
        if (alive)
            common::toast(context, i18n::t("shareLink.openFailed",
                                           {{"err", common::errText(std::current_exception())}}));
    }
}

}  // namespace

void setPage(const QString& kind, PageFactory factory) { pages()[kind] = std::move(factory); }

QWidget* pageFor(const QString& kind, const QString& value) {
    if (auto f = pages().value(kind)) return f(value);
    if (kind == "login") return new ui::auth::QrConfirmPage(value);
    auto* page = new ui::PlaceholderPage(placeholderTitle(kind));
    page->setObjectName("link:" + kind);
    page->setProperty("linkValue", value);
    return page;
}

void setJoinByToken(JoinByToken join) { joiner() = std::move(join); }
void setLauncher(Launcher launch) { launcher() = std::move(launch); }

bool openExternal(const QString& url) { return outside::isWebLink(url) && launcher()(url.trimmed()); }
void setUserLookup(std::optional<UserLookup> lookup) { lookupOverride() = std::move(lookup); }

QCoro::Task<bool> openShareLink(const QWidget* context, QString link) {
    const auto parsed = share_link::parseScanned(link);
    if (!parsed) co_return false;
    const QString kind = parsed->kind;
    if (kind != "group" && kind != "user") {
        QCoro::Task<> step3 = pushAndWait(context, pageFor(kind, parsed->value));
        co_await std::move(step3);
        co_return true;
    }
    Alive alive(context);
    const UserLookup lookup = lookupOverride().value_or(signedInLookup());
    QCoro::Task<> ready = lookup.untilReady();
    co_await std::move(ready);
    if (!alive) co_return true;
    if (kind == "group") {
        if (joiner()) {
            QCoro::Task<> joined = joiner()(context, parsed->value);
            co_await std::move(joined);
        } else {
            QCoro::Task<> step4 = pushAndWait(context, pageFor("joinGroup", parsed->value));
            co_await std::move(step4);
        }
        co_return true;
    }
    QCoro::Task<> step5 = openUser(context, link, parsed->value, alive);
    co_await std::move(step5);
    co_return true;
}

QCoro::Task<> openMessageLink(const QWidget* context, QString link) {
    const auto parsed = share_link::parseScanned(link);
    if (share_link::opensInApp(parsed) || share_link::startGroupParam(link)) {
        QCoro::Task<bool> opened = openShareLink(context, link);
        co_await std::move(opened);
        co_return;
    }
    // Only plain web addresses leave the app; anything else is shown, not run.
    if (!bot::safeLink(link.trimmed())) {
        common::toast(context, i18n::t("app.links.notOpened", {{"link", link.left(200)}}));
        co_return;
    }
    launcher()(link.trimmed());
}

}  // namespace fenk::links
