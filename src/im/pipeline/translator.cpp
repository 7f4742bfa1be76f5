/*
 * Keeps one entry per message id and moves it between loading, done, none and failed as
 * translations are asked for and answered. Automatic asks pass from auto_ through a waiting queue
 * and a debounce timer to flush, which sends them in chunks; the manual paths send at once. Both
 * end in apply, which writes the entry and announces the change. The wanted_ table holds the
 * latest automatic ask until the message leaves, and decides whether a busy answer leads to
 * another try.
 */
#include "im/pipeline/translator.h"

#include <QPointer>

namespace fenk {

namespace {
QString textField(const Json& reply, const char* key) {
    if (!reply.is_object() || !reply.contains(key) || !reply[key].is_string()) return {};
    return qstr(reply[key].get<std::string>());
}
// Tells an empty translation from a missing one; textField answers an empty string for both.
bool isText(const Json& reply, const char* key) {
    return reply.is_object() && reply.contains(key) && reply[key].is_string();
}
}  // namespace

Translator::Translator(Request request, TranslateText translateText, QObject* parent)
    : QObject(parent), request(std::move(request)), translateText(std::move(translateText)) {}

std::optional<TrEntry> Translator::entry(const QString& clientMsgID) const {
    auto it = entries_.find(clientMsgID);
    if (it == entries_.end()) return std::nullopt;
    return *it;
}

void Translator::changed_() {
    if (!disposed_) emit changed();
}

void Translator::auto_(const QString& conversationID, const TrMsg& msg, const QString& lang) {
    Waiting w{conversationID, lang, msg};
    // Renewed even when the entry below makes a request needless, so a retry still pending finds
    // the message wanted and uses its newest text and language.
    wanted_.insert(msg.clientMsgID, w);
    auto it = entries_.find(msg.clientMsgID);
    // Loading, done or known to need nothing; an edited text asks again.
    if (it != entries_.end() && it->source == msg.text) return;
    entries_.insert(msg.clientMsgID, TrEntry{msg.text, TrState::loading, std::nullopt, false});
    // An id already queued keeps its place and only its content is replaced, so a message edited
    // within the debounce is requested once.
    if (!waiting_.contains(msg.clientMsgID)) waitingOrder_.append(msg.clientMsgID);
    waiting_.insert(msg.clientMsgID, w);
    schedule();
    changed_();
}

void Translator::schedule() {
    // A running timer is not restarted: the batch leaves a fixed time after the first ask, however
    // many follow.
    if (timer_.isActive() || disposed_) return;
    timer_ = Clock::I().singleShot(debounce, this, [this] { flush(); });
}

void Translator::flush() {
    timer_ = {};
    QList<QString> keys;
    QHash<QString, QList<Waiting>> groups;
    for (const QString& id : waitingOrder_) {
        auto it = waiting_.find(id);
        if (it == waiting_.end()) continue;
        const QString key = it->conversationID + QLatin1Char('\n') + it->lang;
        // QHash has no stable order, so keys holds the groups in first-seen order.
        if (!groups.contains(key)) keys.append(key);
        groups[key].append(*it);
    }
    // Emptied before sending: a request that ends at once announces a change, and a message queued
    // by a listener then must not be wiped.
    waiting_.clear();
    waitingOrder_.clear();
    for (const QString& key : keys) {
        const auto& list = groups[key];
        // With kChunk at 20, 45 messages go out as 20, 20 and 5; mid stops at the end of the list.
        for (qsizetype i = 0; i < list.size(); i += kChunk) requestChunk(list.mid(i, kChunk));
    }
}

QCoro::Task<> Translator::requestChunk(QList<Waiting> chunk) {
    QPointer<Translator> self = this;
    Items items;
    for (const auto& w : chunk) items.append({w.msg.clientMsgID, w.msg.seq});
    QList<Json> replies;
    bool failed = false;
    try {
        auto call = request(chunk.first().conversationID, chunk.first().lang,
                            QStringLiteral("auto"), items);
        replies = co_await call;
    } catch (...) {
        failed = true;
    }
    // The object may be destroyed during the await, so self is tested before any member is read.
    if (!self || disposed_) co_return;
    for (const auto& w : chunk) {
        if (failed) {
            // The false flag makes a failed automatic request end as none; the failed state is
            // kept for manual requests.
            apply(w.msg.clientMsgID, w.msg.text, nullptr, false);
            continue;
        }
        const Json* match = nullptr;
        for (const Json& r : replies)  // the last one wins when several match
            if (textField(r, "clientMsgID") == w.msg.clientMsgID) match = &r;
        // The entry stays loading through the back-off. The lambda copies w because the chunk is
        // gone by the time it runs.
        if (match && textField(*match, "status") == QLatin1String("busy")) {
            Clock::I().singleShot(busyDelay, this, [this, w] { retry(w); });
            continue;
        }
        apply(w.msg.clientMsgID, w.msg.text, match, false);
    }
}

QString Translator::apply(const QString& clientMsgID, const QString& source, const Json* reply,
                          bool failed) {
    const QString status = reply ? textField(*reply, "status") : QString();
    QString answer;
    // A null reply gives an empty status, so it is never dereferenced here. An "ok" without a text
    // falls through to the last branch.
    if (status == QLatin1String("ok") && isText(*reply, "text")) {
        const QString via = textField(*reply, "via");
        // Status "ok" with via "same" stores none and answers "same", even though a text came
        // along.
        if (via == QLatin1String("same") || via == QLatin1String("skip")) {
            entries_.insert(clientMsgID, TrEntry{source, TrState::none});
            answer = QStringLiteral("same");
        } else {
            entries_.insert(clientMsgID, TrEntry{source, TrState::done, textField(*reply, "text")});
            answer = QStringLiteral("ok");
        }
    } else if (status == QLatin1String("skip")) {
        entries_.insert(clientMsgID, TrEntry{source, TrState::none});
        answer = QStringLiteral("same");
    } else {
        entries_.insert(clientMsgID, TrEntry{source, failed ? TrState::failed : TrState::none});
        answer = QStringLiteral("failed");
    }
    changed_();
    return answer;
}

void Translator::retry(const Waiting& w) {
    if (disposed_) return;
    const QString& id = w.msg.clientMsgID;
    // Queues the ask held in wanted_ rather than w, since the text or language may have changed
    // during the back-off.
    if (wanted_.contains(id)) {
        if (!waiting_.contains(id)) waitingOrder_.append(id);
        waiting_.insert(id, wanted_.value(id));
        schedule();
        return;
    }
    auto it = entries_.find(id);
    if (it != entries_.end() && it->state == TrState::loading) {
        // Left as loading, the entry would make auto_ return early when the message comes back,
        // and nothing would be requested.
        entries_.erase(it);
        changed_();
    }
}

void Translator::leave(const QString& clientMsgID) {
    wanted_.remove(clientMsgID);
    // Only a message still queued is undone here; a request already sent runs on and its answer is
    // stored.
    if (!waiting_.remove(clientMsgID)) return;
    waitingOrder_.removeAll(clientMsgID);
    auto it = entries_.find(clientMsgID);
    if (it != entries_.end() && it->state == TrState::loading) {
        entries_.erase(it);
        changed_();
    }
}

bool Translator::startManual(const TrMsg& msg) {
    auto it = entries_.find(msg.clientMsgID);
    if (it != entries_.end() && it->source == msg.text && it->state == TrState::done) {
        // A finished translation of the same text is shown again without a request.
        it->hidden = false;
        changed_();
        return true;
    }
    entries_.insert(msg.clientMsgID, TrEntry{msg.text, TrState::loading});
    changed_();
    return false;
}

QCoro::Task<QString> Translator::manual(QString conversationID, TrMsg msg, QString lang) {
    if (startManual(msg)) co_return QStringLiteral("ok");
    // Taken out of the automatic batch so that the message is not requested twice.
    if (waiting_.remove(msg.clientMsgID)) waitingOrder_.removeAll(msg.clientMsgID);
    QPointer<Translator> self = this;
    Items items{{msg.clientMsgID, msg.seq}};
    // Stays empty when the request throws; that and an empty list both reach apply as a null reply
    // and end as failed.
    std::optional<QList<Json>> replies;
    try {
        auto call = request(conversationID, lang, QStringLiteral("manual"), items);
        replies = co_await call;
    } catch (...) {
    }
    if (!self) co_return QStringLiteral("failed");
    if (!replies) co_return apply(msg.clientMsgID, msg.text, nullptr, true);
    const Json* first = replies->isEmpty() ? nullptr : &replies->first();
    // The true flag turns every unusable answer into failed, "busy" included: the manual path does
    // not retry.
    co_return apply(msg.clientMsgID, msg.text, first, true);
}

QCoro::Task<QString> Translator::manualText(TrMsg msg, QString lang) {
    if (startManual(msg)) co_return QStringLiteral("ok");
    QPointer<Translator> self = this;
    std::optional<Json> reply;
    try {
        auto call = translateText(msg.text, lang);
        reply.emplace(co_await call);
    } catch (...) {
    }
    if (!self) co_return QStringLiteral("failed");
    if (!reply || !isText(*reply, "text"))
        co_return apply(msg.clientMsgID, msg.text, nullptr, true);
    // Wraps the plain text reply in the shape apply reads, with the status filled in.
    Json ok{{"status", "ok"}, {"text", (*reply)["text"]}};
    // A missing via becomes a JSON null, which textField reads as empty, so the text counts as a
    // real translation.
    ok["via"] = reply->contains("via") ? (*reply)["via"] : Json();
    co_return apply(msg.clientMsgID, msg.text, &ok, true);
}

void Translator::hide(const QString& clientMsgID) {
    auto it = entries_.find(clientMsgID);
    if (it == entries_.end()) return;
    it->hidden = true;
    changed_();
}

void Translator::setText(const QString& clientMsgID, const QString& text) {
    auto it = entries_.find(clientMsgID);
    if (it == entries_.end()) return;
    // Source and state stay as they are, so startManual still accepts a done entry for the same
    // message text.
    it->text = text;
    changed_();
}

void Translator::reset() {
    waiting_.clear();
    waitingOrder_.clear();
    entries_.clear();
    changed_();
}

void Translator::dispose() {
    // From here changed_ is silent, no batch is scheduled, and automatic answers still on their
    // way are dropped.
    disposed_ = true;
    timer_.cancel();
    disconnect(this, &Translator::changed, nullptr, nullptr);
}

namespace translate {
// For "Hallo" translated as "Hello", draftSend "translated" gives "Hello" and any other value
// gives both, source first, on separate lines. With via "same" or "skip" the source goes out once,
// whatever draftSend says.
QString composeBody(const QString& source, const QString& translated, const QString& via,
                    const QString& draftSend) {
    if (via == QLatin1String("same") || via == QLatin1String("skip")) return source;
    if (draftSend == QLatin1String("translated")) return translated;
    return source + QLatin1Char('\n') + translated;
}
}  // namespace translate

}  // namespace fenk

#include "moc_translator.cpp"
