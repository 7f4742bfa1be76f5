#pragma once
// Scheduled messages from one chat: whether the chat may schedule, the
// composer's text scheduled as a text or a quote, media items scheduled one
// after another, the chat's list kept current (every 30 s and after each
// change) and the list page opened from the composer.
#include "engine/clock.h"
#include "api/records/scheduled_msg.h"
#include "ui/chat/feature/chat_feature.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::scheduled {

// One picked file to schedule, as the send preview hands it over.
struct ScheduleItem {
    enum class Kind { image, video, file };
    Kind kind = Kind::file;
    QString path{};
    QString name{};
};

// What one item becomes after its upload: the content type (102, 104, 105)
// and the IM element. Throws with the limit or upload error text.
using UploadScheduleItem = std::function<QCoro::Task<std::pair<qint64, Json>>(ScheduleItem item)>;

class ChatScheduling : public QObject, public chat::ChatFeature {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 30'000;

    explicit ChatScheduling(chat::ChatPage& page);

    // ChatFeature: the list is kept current while the chat is open; the
    // composer's schedule tool and count of scheduled messages.
    void opened() override;
    void closing() override;
    void fillComposer(ComposerArgs& a) override;

    bool _scheduleChat() const;
    bool _scheduleOffered() const;
    const QList<ScheduledMsg>& scheduled() const { return _scheduled; }
    int count() const { return _scheduleChat() ? int(_scheduled.size()) : 0; }

    QCoro::Task<> _scheduleText();
    // Answers the items that were not scheduled (empty when all were), so a
    // retry offers only those.
    QCoro::Task<QList<ScheduleItem>> _scheduleMedia(QList<ScheduleItem> items, QString caption, QDateTime at);
    QCoro::Task<> _refreshScheduled();
    QCoro::Task<> _openScheduledMsgs();

    // Uploads a picked file for scheduling; empty (the default) uploads
    // through the chat's IM core. Tests put their own here.
    static UploadScheduleItem& uploadHook();

signals:
    void changed();

private:
    bool editingNow() const;
    void _scheduledDone(const QDateTime& at);
    void _scheduleFailed(const QString& err);
    void setScheduled(QList<ScheduledMsg> list);

    chat::ChatPage& page_;
    QList<ScheduledMsg> _scheduled;
    TimerHandle _scheduledTimer;
    bool disposed_ = false;
};

}  // namespace fenk::ui::scheduled
