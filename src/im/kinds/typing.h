#pragma once
// Typing and busy indicators that peers (usually bots) send as "fenk.typing"
// notices: at most one per conversation, each for 5 s after its last notice.
#include "engine/clock.h"
#include "util/json_read.h"

#include <QHash>
#include <QObject>

namespace fenk {

struct Typing {
    QString sender, name, action;
    bool group = false;
    QString label() const;
    bool operator==(const Typing&) const = default;
};

class TypingBoard : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTtlMs = 5'000;
    explicit TypingBoard(QObject* parent = nullptr) : QObject(parent) {}
    ~TypingBoard() override;

    void show(const QString& conversationID, const Typing& typing);
    void stop(const QString& conversationID, const std::optional<QString>& from = std::nullopt);
    void clear();
    std::optional<Typing> of(const QString& conversationID) const;

    // Im's feed for every new message: a notice shows, a real message ends
    // its sender's indicator. True when the message was a notice.
    bool feed(const kinds::Msg& m, const std::optional<QString>& me);

signals:
    void changed();

private:
    QHash<QString, TimerHandle> timers_;
    QHash<QString, Typing> board_;
};

namespace bot {
std::optional<QString> typingActionOf(const kinds::Msg& m);
QString typingLabel(const QString& action, const std::optional<QString>& name = std::nullopt);
}  // namespace bot

}  // namespace fenk
