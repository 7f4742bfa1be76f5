#pragma once
// The reaction-only menu: the ten reactions in one row at a point, my current
// one marked. Answers "react:" followed by the chosen emoji, or nothing.
#include <qcoro/qcorotask.h>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <optional>

namespace fenk::ui::chat::reactions {

// The menu's content (also grabbed on its own by the look tests).
QWidget* makeReactionRow(const QString& mine);

QCoro::Task<std::optional<QString>> pickReactionAt(const QWidget* context, QPoint globalPos,
                                                   QString mine);

}  // namespace fenk::ui::chat::reactions
