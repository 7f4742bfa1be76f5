#pragma once
// The back end's current announcement as a one-line banner at the top of the
// conversation list: title over body, the full text in a dialog on a click,
// and a close button. A closed announcement stays closed on this device
// until one with another id is published.
#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>
#include <optional>

#include "api/records/misc_records.h"

namespace fenk::ui {

class AnnouncementBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kClosedKey = "fenk.announce.closed";
    using Loader = std::function<QCoro::Task<std::optional<api::Announcement>>()>;

    // Asks the back end once (default: the signed-in account's client).
    explicit AnnouncementBanner(QWidget* parent = nullptr, Loader loader = {});

    const std::optional<api::Announcement>& shown() const { return shown_; }
    void openFull();
    void closeBanner();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void present(std::optional<api::Announcement> announcement);

    std::optional<api::Announcement> shown_;
    QWidget* close_;
};

}  // namespace fenk::ui
