#pragma once
// What the send preview shows and hands back to the chat screen.
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace fenk::ui {

enum class SendKind { image, video, file };

struct SendItem {
    QString path;
    SendKind kind = SendKind::file;
    QString name{};  // empty for picked, pasted and captured media
    qint64 size = 0;  // bytes, for files

    SendItem withPath(const QString& other) const { return SendItem{other, kind, name, size}; }
    bool operator==(const SendItem&) const = default;
};

struct SendChoice {
    QList<SendItem> items;
    QString caption{};               // trimmed; empty when captions were off
    std::optional<QDateTime> at{};   // a scheduled send
};

}  // namespace fenk::ui
