#pragma once
// Asking when a message should be sent: the one-entry schedule menu of the
// send buttons, the date and time pickers, and the window a time must lie in.
#include <qcoro/qcorotask.h>
#include <QDateTime>

#include <functional>
#include <optional>

class QWidget;
class QPoint;

namespace fenk::ui::scheduled_messages {

// A popup with the single entry "schedule-menu" at a global position; true
// only when it was chosen.
QCoro::Task<bool> showScheduleMenu(QWidget* context, QPoint globalPos);

// Proposes initial (now plus one hour when none), lets the user pick a date
// (today up to 364 days ahead) and a time; accepted only 60 s to 365 days
// ahead of the moment of the check, else a toast and nothing.
QCoro::Task<std::optional<QDateTime>> askScheduleTime(QWidget* context,
                                                      std::optional<QDateTime> initial = std::nullopt);

// The pickers themselves (a dialog with a date and a time field), starting at
// the given local time; nothing when cancelled. Tests put their own answer here.
using PickScheduleTime = std::function<QCoro::Task<std::optional<QDateTime>>(QWidget* context, QDateTime start)>;
PickScheduleTime& pickScheduleTime();

// "yyyy-MM-dd HH:mm" in local time.
QString scheduleWhenLabel(const QDateTime& time);

}  // namespace fenk::ui::scheduled_messages
