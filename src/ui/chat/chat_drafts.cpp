/*
 * Holds a single shared map from conversation ID to draft text, for one account at a time. save()
 * passes text straight to the core or parks it in the map, flush() empties the map once the
 * session turns ready, and waiting() only reads it.
 */
#include "ui/chat/chat_drafts.h"

#include "im/session/im.h"

#include <QHash>
#include <QPointer>

namespace fenk::chat_drafts {

namespace {

struct WaitingDrafts {
    QHash<QString, QString> texts;
    QString account;  // whose drafts wait: never stored as another account's
    QPointer<Im> watched;
};

// Never deleted, so no destructor runs on it at exit.
WaitingDrafts& drafts() {
    static auto* d = new WaitingDrafts;
    return *d;
}

void store(Im& im, const QString& cid, const QString& text) {
    im_async::spawn(im.client().conversationManager().setConversationDraft(cid.toStdString(),
                                                                           text.toStdString()));
}

void flush(Im& im) {
    // Emptied before the account check: texts of a different account are dropped, not kept for
    // later.
    auto texts = std::exchange(drafts().texts, {});
    if (im.userID().value_or(QString()) != drafts().account) return;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) store(im, it.key(), it.value());
}

}  // namespace

void save(Im& im, const QString& conversationID, const QString& text) {
    if (im.ready()) {
        // A text parked earlier would otherwise still come back from waiting(), and a later flush
        // would store it over this newer one.
        drafts().texts.remove(conversationID);
        store(im, conversationID, text);
        return;
    }
    const QString account = im.userID().value_or(QString());
    if (drafts().account != account) drafts().texts.clear();
    drafts().account = account;
    // Replaces the conversation's earlier text: "a" then "ab" leaves one entry, "ab".
    drafts().texts.insert(conversationID, text);
    // One watch per Im, however many drafts are parked. The QPointer turns null when that Im is
    // destroyed, so a new one gets its own.
    if (drafts().watched == &im) return;
    drafts().watched = &im;
    im.ready.watch(&im, [&im](bool ready) {
        if (ready) flush(im);
    });
    // Another account's drafts must not be stored as the next one's.
    QObject::connect(&im, &Im::accountStopped, &im, [] { drafts().texts.clear(); });
}

std::optional<QString> waiting(const QString& conversationID) {
    auto it = drafts().texts.constFind(conversationID);
    if (it == drafts().texts.constEnd()) return std::nullopt;
    return *it;
}

}  // namespace fenk::chat_drafts
