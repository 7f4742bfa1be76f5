#pragma once
// The pair page's distance row: while a live-location share with the peer is
// active, the distance between the user's last fix and the peer's point from
// that share; "not shared" whenever anything is missing.
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace fenk {
class Im;
struct LivePoint;
}  // namespace fenk

namespace fenk::ui::us {

class PairDistance : public QWidget {
    Q_OBJECT
public:
    PairDistance(Im& im, QString peer, QWidget* parent = nullptr);
    ~PairDistance() override;
    QString valueText() const;

private:
    void follow();
    void showValue();

    Im& im_;
    QString peer_;
    std::optional<QString> shareID_{};
    std::unique_ptr<LivePoint> point_;
    QLabel* value_;
};

}  // namespace fenk::ui::us
