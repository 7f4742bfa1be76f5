#pragma once
// One line with another user's presence ("online", "last seen today at 09:12"),
// polled every 30 s while it is visible and the app is in front.
#include <qcoro/qcorotask.h>
#include <QLabel>

#include <functional>
#include <optional>

#include "engine/clock.h"

namespace fenk::ui {

struct Presence {
    bool online = false;
    bool hidden = false;
    qint64 lastSeen = 0;  // ms since the epoch, 0 when never seen
    friend bool operator==(const Presence&, const Presence&) = default;
};

class PresenceText : public QLabel {
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 30'000;
    using Fetch = std::function<QCoro::Task<Presence>(QString userID)>;
    // The back end's presence look-up; set once at start-up (nothing is polled before).
    static void setFetch(Fetch fetch);

    explicit PresenceText(QString userID, QWidget* parent = nullptr);
    ~PresenceText() override;

    void setUserID(const QString& userID);
    void setOnlineColor(const QColor& color) {
        onlineColor_ = color;
        render();
    }
    void refresh();

    static bool shownFor(const QString& userID);
    // Whether there is anything to read (presence comes after a look-up, or never).
    bool hasText() const { return !fullText_.isEmpty(); }

signals:
    void textShown(bool shown);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QCoro::Task<> fetchPresence();
    bool visibleNow() const;
    void render();
    void elide();

    QString userID_;
    QString fullText_;
    std::optional<Presence> presence_;
    bool inProgress_ = false;
    quint64 generation_ = 0;
    QColor onlineColor_;
    TimerHandle timer_;
    int lifecycleObserver_ = 0;
};

}  // namespace fenk::ui
