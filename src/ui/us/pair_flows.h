#pragma once
// Starting and answering pairs from the Us tab: inviting a friend (kind and
// public flag), withdrawing an invitation, accepting or declining one. Every
// request reloads the pairs store after it, so screens show the server's word.
#include "api/records/pair_records.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace fenk::ui::us {

class UsSpace;

// Runs one pair request: ok is toasted on success, the error text on
// failure; then the pairs store is reloaded. True on success.
QCoro::Task<bool> pairCall(QWidget* context, UsSpace& space, std::function<QCoro::Task<Json>()> action,
                           QString ok = {});
QCoro::Task<> invitePairPick(QWidget* context, UsSpace& space);
QCoro::Task<> invitePair(QWidget* context, UsSpace& space, QString peer, QString peerName);
QCoro::Task<> cancelPairInvite(QWidget* context, UsSpace& space, QString peer);
// A start day no later than today (the current text's day, or today, first);
// nothing when cancelled.
QCoro::Task<std::optional<QString>> pickAnniversary(QWidget* context, QString current);
QCoro::Task<> answerPairInvite(QWidget* context, UsSpace& space, api::PairInvite invite, bool accept);

}  // namespace fenk::ui::us
