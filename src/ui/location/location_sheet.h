#pragma once
// The sheet of the chat's location attachment: finds the device position,
// lets the user name the place and give an address, and answers either the
// place to send or, when live sharing is offered, a live-share duration. It
// sends nothing itself; the chat screen acts on the answer.
#include "api/records/live_records.h"
#include "im/kinds/rich.h"

#include <qcoro/qcorotask.h>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace fenk::ui {
class GlyphView;
}

namespace fenk::ui::location {

// Exactly one is set: place after send, liveMinutes after a duration (0 = until stopped).
struct LocationPick {
    std::optional<Place> place;
    std::optional<int> liveMinutes;
};

// A coordinate written with six decimals and read back (31.2304159 -> 31.230416).
double roundCoordinate(double degrees);

class LocationSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameMax = 40;
    static constexpr int kAddressMax = 80;
    // No position within this time counts as a failure (the platform may never answer).
    static constexpr qint64 kLocateTimeoutMs = 15'000;
    static constexpr int kLiveMinutes[4] = {15, 60, 480, 0};

    explicit LocationSheet(bool offerLive, QWidget* parent = nullptr);

    const std::optional<LiveFix>& position() const { return position_; }
    const QString& error() const { return error_; }
    bool locating() const { return locating_; }

    // Finds the position again, keeping one found earlier when this try fails.
    QCoro::Task<> _locate();

private:
    void _send();
    void showState();

    std::optional<LiveFix> position_;
    QString error_;
    bool locating_ = false;
    int attempt_ = 0;
    GlyphView* pin_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* send_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* address_ = nullptr;
};

// Shows the sheet above context; nothing when cancelled or dismissed.
QCoro::Task<std::optional<LocationPick>> showLocationSheet(const QWidget* context, bool offerLive);

}  // namespace fenk::ui::location
