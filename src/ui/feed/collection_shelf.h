#pragma once
// A user's note collections as a row of cards (cover, name, count) under a
// small heading, painted by one widget; a card opens its collection. It
// takes no room while the user has none (also while loading or after a
// failure). Loaded once per creation.
#include "api/records/feed_records.h"

#include <qcoro/qcorotask.h>
#include <QWidget>

namespace fenk::ui::moments {
class MomentImages;
}

namespace fenk::ui::feed {

class CollectionShelf : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHead = 24, kStrip = 128, kCard = 96, kCover = 86, kGap = 10, kSide = 16;

    explicit CollectionShelf(QString userID, QWidget* parent = nullptr);
    const QList<api::CollSummary>& collections() const { return colls_; }
    // The card of collection index in widget coordinates.
    QRect cardRect(int index) const;
    QSize sizeHint() const override { return {kSide * 2 + kCard, kHead + kStrip}; }

signals:
    void loaded();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QCoro::Task<> load();
    int maxScroll() const;

    QString userID_;
    QList<api::CollSummary> colls_;
    moments::MomentImages* images_;
    int scroll_ = 0;
};

}  // namespace fenk::ui::feed
