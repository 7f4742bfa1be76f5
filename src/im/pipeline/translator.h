#pragma once
// Translation state of the messages on screen: automatic requests are batched
// per conversation and target language, a busy back end is retried while the
// message stays in view, and every change is announced through `changed`.
#include "engine/clock.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace fenk {

enum class TrState { none, loading, done, failed };

struct TrEntry {
    QString source{};  // the message text that was translated
    TrState state = TrState::none;
    std::optional<QString> text{};  // braces: designated initializers may leave it out
    bool hidden = false;
};

// What the chat screen hands over for one message.
struct TrMsg {
    QString clientMsgID;
    qint64 seq = 0;
    QString text;
};

class Translator : public QObject {
    Q_OBJECT
public:
    using Items = QList<std::pair<QString, qint64>>;
    using Request = std::function<QCoro::Task<QList<Json>>(QString conversationID, QString target,
                                                           QString trigger, Items items)>;
    using TranslateText = std::function<QCoro::Task<Json>(QString text, QString target)>;

    static constexpr int kChunk = 20;

    Translator(Request request, TranslateText translateText, QObject* parent = nullptr);

    Request request;
    TranslateText translateText;
    qint64 debounce = 250;    // ms between the first automatic request and the batch
    qint64 busyDelay = 5000;  // ms of back-off after a busy answer

    const QHash<QString, TrEntry>& entries() const { return entries_; }
    std::optional<TrEntry> entry(const QString& clientMsgID) const;

    // A message came into view in an automatically translated chat.
    void auto_(const QString& conversationID, const TrMsg& msg, const QString& lang);
    // The message left the screen.
    void leave(const QString& clientMsgID);
    // Answers "ok", "same" or "failed".
    QCoro::Task<QString> manual(QString conversationID, TrMsg msg, QString lang);
    QCoro::Task<QString> manualText(TrMsg msg, QString lang);
    void hide(const QString& clientMsgID);
    void setText(const QString& clientMsgID, const QString& text);
    void reset();
    void dispose();
    bool disposed() const { return disposed_; }

signals:
    void changed();

private:
    struct Waiting {
        QString conversationID, lang;
        TrMsg msg;
    };
    void changed_();
    void schedule();
    void flush();
    QCoro::Task<> requestChunk(QList<Waiting> chunk);
    QString apply(const QString& clientMsgID, const QString& source, const Json* reply,
                  bool failed);
    void retry(const Waiting& w);
    // Steps shared by the two manual paths; answers true when the entry is
    // already done and nothing needs to be requested.
    bool startManual(const TrMsg& msg);

    QHash<QString, TrEntry> entries_;
    QList<QString> waitingOrder_;  // first-seen order of _waiting
    QHash<QString, Waiting> waiting_;
    QHash<QString, Waiting> wanted_;
    TimerHandle timer_;  // the debounce
    bool disposed_ = false;
};

namespace translate {
// The text to send from a translated draft.
QString composeBody(const QString& source, const QString& translated, const QString& via,
                    const QString& draftSend);
}  // namespace translate

}  // namespace fenk
