/*
 * Holds the process-wide hooks to the pair and streak stores and the small lookups built on them.
 * Each lookup tests both the hook and what it returns, so before start-up has set them the answers
 * are null, no badge or no page instead of a throw from an empty function.
 */
#include "ui/chat/couple/couple_hooks.h"

#include "im/couple/couple.h"
#include "im/pairs/pairs.h"
#include "im/streaks/streaks.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/nav.h"

#include <QDateTime>

namespace fenk::ui::chat::couple {

CoupleHooks& coupleHooks() {
    static CoupleHooks hooks;
    return hooks;
}

const api::Pair* pairWith(const QString& peer) {
    pairs::Pairs* store = coupleHooks().pairs ? coupleHooks().pairs() : nullptr;
    return store && !peer.isEmpty() ? store->of(peer) : nullptr;
}

std::optional<QString> streakBadgeWith(const QString& peer) {
    streaks::Streaks* store = coupleHooks().streaks ? coupleHooks().streaks() : nullptr;
    if (!store || peer.isEmpty()) return std::nullopt;
    return store->badgeFor(peer);
}

QString togetherText(const api::Pair& pair, qint64 nowMs) {
    const qint64 n = fenk::couple::daysTogether(pair.since, QDateTime::fromMSecsSinceEpoch(nowMs));
    if (pair.kind == QLatin1String("couple")) return i18n::t("couple.days", {{"n", n}});
    return pairs::pairKindName(pair.kind) + QStringLiteral(" · ") + i18n::t("pairs.days", {{"n", n}});
}

void openPairPage(QWidget* context, const QString& peer) {
    QWidget* page = coupleHooks().pairPage && !peer.isEmpty() ? coupleHooks().pairPage(peer) : nullptr;
    if (!page) return;
    // The lambda captures nothing and takes both widgets as parameters: parameters are kept in the
    // coroutine's frame, while captures would die with the temporary lambda at the first wait.
    launch(context, [](QWidget* from, QWidget* shown) -> QCoro::Task<> {
        auto pushing = nav::push(from, shown);
        co_await std::move(pushing);
    }(context, page));
}

}  // namespace fenk::ui::chat::couple
