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

// Answers the picked row's key, "react:" followed by the emoji; none when dismissed.
QCoro::Task<std::optional<QString>> pickReactionAt(const QWidget* context, QPoint globalPos,
                                                   QString mine);

// The whole set as a bottom sheet of 52 x 52 tiles, wrapped and centred, my
// current one tinted: for a comment's held like and a post's add button.
// Answers like pickReactionAt.
QCoro::Task<std::optional<QString>> pickReactionSheet(const QWidget* context, QString mine);

// The emoji of a pick's key; none for a dismissal or any other key.
inline std::optional<QString> pickedEmoji(const std::optional<QString>& key) {
    if (!key || !key->startsWith(QLatin1String("react:"))) return std::nullopt;
    return key->mid(6);
}

}  // namespace fenk::ui::chat::reactions
