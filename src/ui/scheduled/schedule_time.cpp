/*
 * Asks when a message should go out and formats such times for display. askScheduleTime() proposes
 * a start, waits for the function held by pickScheduleTime(), by default the dialog of
 * pickInDialog(), and then checks the answer against the clock. Because the check sits outside the
 * picker, a replaced picker is held to the same window. showScheduleMenu() stands apart and only
 * reports whether its entry was chosen.
 */
#include "ui/scheduled/schedule_time.h"

#include "engine/clock.h"
#include "im/pipeline/scheduled_drafts.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace fenk::ui::scheduled_messages {

namespace {

QPushButton* scheduleDialogButton(const QString& name, const QString& text, const char* variant) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setProperty("variant", variant);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

QCoro::Task<std::optional<QDateTime>> pickInDialog(QWidget* context, QDateTime start) {
    // Tested before any widget is built, so nothing is left without an owner when there is no
    // overlay to show it.
    if (!Overlay::of(context)) co_return std::nullopt;
    const QDate today = Clock::I().now().date();
    auto* frame = new QWidget;
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(i18n::t("chat.schedule.pickTitle"));
    title->setObjectName("dialogTitle");
    title->setProperty("role", "headline");
    col->addWidget(title);
    col->addSpacing(14);
    auto* form = new QFormLayout;
    auto* date = new QDateEdit(start.date() < today ? today : start.date());
    date->setObjectName("schedule-date");
    date->setCalendarPopup(true);
    // Day 364 is the last one whose whole day fits the 365-day window: picked at 10:00, its 23:59
    // is about 364 days and 14 hours ahead. The lower limit of 60 s cannot be set here and is left
    // to askScheduleTime().
    date->setDateRange(today, today.addDays(364));
    date->setDisplayFormat("yyyy-MM-dd");
    // Drops the seconds, which the field would carry along unseen: 14:05:37 starts as 14:05:00.
    auto* time = new QTimeEdit(QTime(start.time().hour(), start.time().minute()));
    time->setObjectName("schedule-time");
    time->setDisplayFormat("HH:mm");
    form->addRow(i18n::t("chat.schedule.pickDate"), date);
    form->addRow(i18n::t("chat.schedule.pickTime"), time);
    col->addLayout(form);
    col->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = scheduleDialogButton("schedule-cancel", i18n::t("common.cancel"), "plain");
    auto* ok = scheduleDialogButton("schedule-ok", i18n::t("common.done"), "text");
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeModal(cancel, {}); });
    QObject::connect(ok, &QPushButton::clicked, ok, [ok, date, time] {
        // A date and a time without a zone make a local time, matching the local start given to
        // the fields.
        closeModal(ok, QDateTime(date->date(), time->time()));
    });
    auto asking = showDialog<QDateTime>(context, frame);
    co_return co_await std::move(asking);
}

}  // namespace

// Built on first use and returned by reference, so assigning to it changes the picker for every
// later question.
PickScheduleTime& pickScheduleTime() {
    static PickScheduleTime pick = pickInDialog;
    return pick;
}

QString scheduleWhenLabel(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QCoro::Task<bool> showScheduleMenu(QWidget* context, QPoint globalPos) {
    QPixmap clock(20, 20);
    clock.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon below.
        QPainter p(&clock);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(context->palette().text().color(), 1.6));
        p.drawEllipse(QRectF(2.5, 2.5, 15, 15));
        p.drawLine(QPointF(10, 10), QPointF(10, 5.5));
        p.drawLine(QPointF(10, 10), QPointF(13.5, 12));
    }
    std::vector<MenuItem> items{{QStringLiteral("schedule-menu"), i18n::t("channels.schedule"), QIcon(clock)}};
    auto menu = showMenu(context, context->mapFromGlobal(globalPos), std::move(items));
    const auto chosen = co_await std::move(menu);
    // A dismissed menu leaves chosen empty, which counts as no.
    co_return chosen && *chosen == QLatin1String("schedule-menu");
}

QCoro::Task<std::optional<QDateTime>> askScheduleTime(QWidget* context, std::optional<QDateTime> initial) {
    Alive alive(context);
    const QDateTime start = initial.value_or(Clock::I().now().addSecs(3600));
    auto picking = pickScheduleTime()(context, start.toLocalTime());
    const std::optional<QDateTime> picked = co_await std::move(picking);
    if (!picked || !alive) co_return std::nullopt;
    // The clock is read again because the dialog may have stayed open: a proposal of 11:00 made at
    // 10:00 is already past if confirmed at 11:00:10, and is refused.
    if (!scheduled_msgs::scheduleTimeOk(*picked, Clock::I().now())) {
        common::toast(context, i18n::t("channels.scheduleFuture"));
        co_return std::nullopt;
    }
    co_return picked;
}

}  // namespace fenk::ui::scheduled_messages
