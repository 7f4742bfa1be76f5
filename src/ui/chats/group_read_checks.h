#pragma once
// Read counts of the user's own last messages in groups, for the list's
// ticks. The check list (at most 50 groups) is fetched 600 ms after it
// changes, every 15 s, and when the application returns; never while the
// application is off screen. Sequence numbers that the conversation records
// lack are looked up in the IM core first (at most 50 per run).
#include "engine/clock.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "services/timeline.h"

namespace fenk {
class Im;
}

namespace fenk::ui::chats {

class GroupReadChecks : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kQuietMs = 600;
    static constexpr qint64 kPollMs = 15'000;

    explicit GroupReadChecks(Im& im, QObject* parent = nullptr);
    ~GroupReadChecks() override;

    // The pairs (conversation id, seq) worth a read count now.
    QList<std::pair<QString, qint64>> toCheck() const;
    // Run on every change of the conversation list.
    void onChats();
    QCoro::Task<> refreshReads();
    QCoro::Task<> fillSeqs();
    const QString& checkKey() const { return checkKey_; }

private:
    struct DecodedLatest {
        bool valid = false;
        std::string text;  // the record's latest message as last decoded
        std::optional<MsgLite> lite;
        qint64 seq = 0;
        QString clientMsgID;
    };

    Im& im_;
    mutable std::unordered_map<std::string, DecodedLatest> decoded_;
    QString checkKey_;
    TimerHandle recheck_;
    TimerHandle poll_;
    int lifecycleObserver_ = 0;
};

}  // namespace fenk::ui::chats
