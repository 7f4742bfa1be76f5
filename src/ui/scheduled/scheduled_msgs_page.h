#pragma once
// The scheduled messages of one chat: each with its preview, time and state,
// sent now, moved to another time or deleted; reloaded every 30 s and after
// every action. Every successful load is handed to the opener.
#include "engine/clock.h"
#include "api/records/scheduled_msg.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>
#include <QList>

#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace fenk::api {
class BizApi;
}

namespace fenk::ui::scheduled {

class ScheduledList;

class ScheduledMsgsPage : public Page {
    Q_OBJECT
public:
    static constexpr int kReloadMs = 30'000;
    using OnLoaded = std::function<void(QList<ScheduledMsg>)>;

    ScheduledMsgsPage(api::BizApi& biz, QString conversationID, OnLoaded onLoaded, QWidget* parent = nullptr);
    ~ScheduledMsgsPage() override;

    const QList<ScheduledMsg>& items() const { return list_; }
    bool loaded() const { return loaded_; }
    bool failed() const { return error_; }
    QCoro::Task<> _load();
    // A row's action: "now", "time" or "delete".
    QCoro::Task<> act(QString id, QString action);
    // The row's menu at a point of the page (or its delete question when failed).
    QCoro::Task<> openRowMenu(int row, QPoint at);

    static QString _preview(const ScheduledMsg& m);

private:
    void rebuild();
    QCoro::Task<> _act(std::function<QCoro::Task<>()> step);

    api::BizApi& biz_;
    QString conversationID_;
    OnLoaded onLoaded_;
    QList<ScheduledMsg> list_;
    bool loaded_ = false;
    bool error_ = false;
    TimerHandle timer_;

    QStackedLayout* stack_ = nullptr;
    QLabel* spinner_ = nullptr;
    QPushButton* retry_ = nullptr;
    QLabel* empty_ = nullptr;
    ScheduledList* view_ = nullptr;
};

}  // namespace fenk::ui::scheduled
