#pragma once
// The pairs a user shows publicly, under the profile's name: one line per
// pair with its emoji, kind and the peer's name; a tap opens that peer.
// Empty (and hidden) until the back end answers with at least one pair.
#include "api/records/pair_records.h"

#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace fenk::ui::profile {

class PublicPairsRow : public QWidget {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<QList<api::PublicPair>>(QString userID)>;
    PublicPairsRow(QString userID, Fetch fetch, QWidget* parent = nullptr);

    int shown() const { return shown_; }

private:
    QCoro::Task<> load(Fetch fetch);
    void fill(const QList<api::PublicPair>& pairs);

    QString userID_;
    QVBoxLayout* lines_;
    int shown_ = 0;
};

}  // namespace fenk::ui::profile
