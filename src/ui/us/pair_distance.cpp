/*
 * Keeps a row with the distance to a peer up to date. A change in the live shares runs follow,
 * which requests the peer's point when the share's id has changed; a new fix of the user only runs
 * showValue. Both meet in the stored share id and point, from which the text is worked out anew.
 */
#include "ui/us/pair_distance.h"

#include "api/biz_api.h"
#include "im/kinds/live_reporter.h"
#include "im/kinds/live_shares.h"
#include "im/kinds/live_tips.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace fenk::ui::us {

using i18n::t;

PairDistance::PairDistance(Im& im, QString peer, QWidget* parent)
    : QWidget(parent), im_(im), peer_(std::move(peer)) {
    setObjectName("pair-distance");
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 10, 16, 10);
    line->addWidget(new QLabel(QStringLiteral("📍")));
    line->addWidget(new QLabel(t("us.distance")), 1);
    value_ = new QLabel;
    value_->setObjectName("pair-distance-value");
    value_->setProperty("role", "muted");
    line->addWidget(value_);
    // The label must exist before this, since both callbacks end up writing to it.
    im_.live().shares.watch(this, [this](const QList<LiveShare>&) { follow(); });
    im_.liveReporter().lastFix.watch(this, [this](const std::optional<LiveFix>&) { showValue(); });
    follow();
}

// Defined here because the header only declares LivePoint, and the unique_ptr needs the full type
// to delete it.
PairDistance::~PairDistance() = default;

QString PairDistance::valueText() const {
    return value_->text();
}

void PairDistance::follow() {
    const std::optional<LiveShare> share = im_.live().activeWith(peer_);
    const std::optional<QString> id = share ? std::optional<QString>(share->id) : std::nullopt;
    // Notifications about an unchanged share start no new request. On a change the old point is
    // dropped at once, so it is not measured against the new share.
    if (id != shareID_) {
        shareID_ = id;
        point_.reset();
        if (id) {
            // The lambda captures nothing and takes its values as parameters: those are copied
            // into the coroutine, while captures would vanish with the temporary lambda.
            launch(this, [](PairDistance* self, QString shareID) -> QCoro::Task<> {
                QPointer<PairDistance> alive(self);
                std::optional<LivePoint> peer;
                try {
                    auto asking = self->im_.biz().liveShare(shareID);
                    peer = (co_await std::move(asking)).peer;
                } catch (...) {
                    co_return;  // the row keeps "not shared"
                }
                // The widget may be gone or following another share after the wait. alive has to
                // be tested first, before self is touched.
                if (!alive || self->shareID_ != shareID || !peer) co_return;
                self->point_ = std::make_unique<LivePoint>(*peer);
                self->showValue();
            }(this, *id));
        }
    }
    showValue();
}

void PairDistance::showValue() {
    QString text;
    const auto& fix = im_.liveReporter().lastFix.get();
    if (point_ && fix && shareID_ && im_.live().activeWith(peer_))
        text = live::distanceText(live::distanceMeters(fix->lat, fix->lng, point_->lat, point_->lng));
    value_->setText(text.isEmpty() ? t("us.distanceOff") : text);
}

}  // namespace fenk::ui::us

#include "moc_pair_distance.cpp"
