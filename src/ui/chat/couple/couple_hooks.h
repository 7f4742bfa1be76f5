#pragma once
// What the chat screen's pair pieces (the couple tip's answer buttons, the
// milestone chip, the header's heart, streak badge and together line) reach
// outside the chat: the pairs and streaks stores, answering an invitation
// and the pair page. The Us area sets them at start-up; unset, a chat shows
// no pair pieces.
#include "api/records/pair_records.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace fenk::pairs {
class Pairs;
}
namespace fenk::streaks {
class Streaks;
}

namespace fenk::ui::chat::couple {

struct CoupleHooks {
    std::function<pairs::Pairs*()> pairs{};
    std::function<streaks::Streaks*()> streaks{};
    // Accepts (true) or declines an incoming invitation; reports its own
    // failures and reloads the pairs store.
    std::function<QCoro::Task<>(QWidget* context, api::PairInvite invite, bool accept)> answer{};
    // The pair page with a peer.
    std::function<QWidget*(const QString& peer)> pairPage{};
};
CoupleHooks& coupleHooks();

// The pair with a peer as the stores hold it now; none without the hooks.
const api::Pair* pairWith(const QString& peer);
// The streak badge with a peer ("🔥n", "⏳" when it runs out soon), or none.
std::optional<QString> streakBadgeWith(const QString& peer);
// The together line of a pair: "couple.days" for a couple, else the kind's
// name, " · " and "pairs.days".
QString togetherText(const api::Pair& pair, qint64 nowMs);
// Pushes the pair page with the peer over the chat.
void openPairPage(QWidget* context, const QString& peer);

}  // namespace fenk::ui::chat::couple
