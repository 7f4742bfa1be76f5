#pragma once
// The one one-to-one call the app can hold at a time, as an immutable value.
// Only the call service changes it, and only through call_machine::reduceCall.
#include <QString>

#include <optional>

namespace fenk::calls {

enum class CallPhase { idle, outgoing, incoming, connecting, active, ended };

// "CallPhase." followed by the value's name.
QString phaseText(CallPhase phase);

struct CallState {
    CallPhase phase = CallPhase::idle;
    QString callID{};
    QString peer{};
    QString kind = QStringLiteral("voice");  // "voice" or "video"
    QString reason{};                        // why it ended; empty before
    bool outgoing = true;                    // this device placed the call
    bool reconnecting = false;               // an active call lost its media path
    qint64 connectedAt = 0;                  // ms since the epoch of the first connection

    bool video() const { return kind == QLatin1String("video"); }
    // Not in a call: idle or ended.
    bool idleOrEnded() const { return phase == CallPhase::idle || phase == CallPhase::ended; }

    struct Changes {
        std::optional<CallPhase> phase{};
        std::optional<QString> kind{};
        std::optional<QString> reason{};
        std::optional<bool> reconnecting{};
        std::optional<qint64> connectedAt{};
    };
    CallState copy(const Changes& c) const;

    bool operator==(const CallState&) const = default;
};

}  // namespace fenk::calls
