#pragma once
// Read counts of the user's own last messages in groups, for the list's
// ticks. The check list (at most 50 groups) is fetched 600 ms after it
// changes, every 15 s, and when the application returns; never while the
// application is off screen. Sequence numbers that the conversation records
// lack are looked up in the IM core first (at most 50 per run).
#include "engine/clock.h"
#include "imsdk/record_memo.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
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
    // How many chat records were read since this was made (tests).
    size_t decodedRecords() const { return decoded_.derived(); }

private:
    // A group chat's latest message as its record gives it; none for other chats.
    struct GroupLatestRecord {
        QString conversationID;
        std::optional<MsgLite> lite;
        qint64 seq = 0;
        QString clientMsgID;
    };
    using Decoded = std::shared_ptr<const GroupLatestRecord>;
    // Brings the decoded list up to the conversation list: only the chats
    // whose records changed are read, so a message in one chat of thousands
    // does not walk every record's JSON.
    void decodeChats() const;

    Im& im_;
    mutable imsdk::RecordMemo<Decoded> decoded_;
    QString checkKey_;
    TimerHandle recheck_;
    TimerHandle poll_;
    int lifecycleObserver_ = 0;
};

}  // namespace fenk::ui::chats
