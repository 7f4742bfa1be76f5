#pragma once
// The user's pairs (couple, family, bestie, bro, close friends): kind names,
// emoji and tints, the pairs notice test, and the account-bound store `Pairs`
// (reached as Im's pairs through the app's wiring) that the chat list, the
// chat screen, the profile and the Us space read.
#include "api/records/pair_records.h"

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QObject>

#include <functional>

namespace fenk::pairs {

using api::PairsStatus;

QString pairKindName(const QString& kind);
QString pairEmoji(const QString& kind);
QColor pairTint(const QString& kind);
// A "tavro.pairs" business notice (object or text; "detail" may carry it as text).
bool isPairsNotice(const Json& notice);
bool isPairsNotice(const std::string& text);

class Pairs : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<PairsStatus>()>;
    explicit Pairs(Fetch fetch, QObject* parent = nullptr);

    void attach();
    void detach();
    // Never fails; an answer overtaken by a newer load or a detach is dropped.
    QCoro::Task<> load();
    void set(PairsStatus status);

    const PairsStatus& status() const { return status_; }
    bool attached() const { return attached_; }
    const api::Pair* of(const QString& peer) const { return status_.of(peer); }
    bool isCouple(const QString& peer) const { return status_.isCouple(peer); }
    QStringList peers() const { return status_.peers(); }

signals:
    void changed();

private:
    Fetch fetch_;
    PairsStatus status_;
    bool attached_ = false;
    quint64 generation_ = 0;
};

}  // namespace fenk::pairs
