/*
 * Builds paged post lists from note endpoints, shows two of them as waterfalls, and flips a note's
 * saved flag. A list's loader passes its cursor to the endpoint and parses the reply into a
 * PostPage; the page and the view each hand their list to a NoteFall. toggleSave works on the
 * Moments store rather than on a list, changing the stored copy before it asks the server.
 */
#include "ui/feed/note_lists.h"

#include "api/biz_api.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/feed/note_fall.h"
#include "ui/widgets/common.h"

#include <QVBoxLayout>

namespace fenk::ui::feed {

using fenk::moments::Moments;

PostList* notesList(std::function<QCoro::Task<Json>(std::optional<QString> cursor)> fetch, QObject* parent) {
    auto loader = [fetch = std::move(fetch)](std::optional<QString> cursor) -> QCoro::Task<moments::PostPage> {
        const Json reply = co_await fetch(std::move(cursor));
        co_return moments::readPostPage(reply);
    };
    return new PostList(std::move(loader), {}, parent);
}

QCoro::Task<> toggleSave(QPointer<QWidget> context, MomentPost post) {
    // The store's copy wins over the caller's, so the flip starts from the latest known state;
    // post serves when the store has none.
    const MomentPost before = Moments::I().cached(post.id).value_or(post);
    const bool on = !before.saved;
    // From 5 saves, a save gives 6 and an unsave 4; an unsave at 0 stays at 0.
    const qint64 saves = std::max<qint64>(0, before.saves + (on ? 1 : -1));
    Moments::I().changed(before.id, before.copyWith({.saved = on, .saves = saves}));
    try {
        co_await chats::im().biz().saveNote(before.id, on);
        // The widget may be gone after the await; the QPointer then reads null and the toast is
        // dropped, while the store change stands.
        if (on && context) common::toast(context, i18n::t(QStringLiteral("feed.saved")));
    } catch (...) {
        const auto error = std::current_exception();
        Moments::I().changed(before.id, before);
        if (context) common::toast(context, common::errText(error));
    }
}

NoteListPage::NoteListPage(QString topic, QWidget* parent)
    : Page(QStringLiteral("#") + topic, QStringLiteral("bg"), parent) {
    setObjectName(QStringLiteral("note-list-page"));
    list_ = notesList(
        [topic](std::optional<QString> cursor) { return chats::im().biz().notesTopic(topic, std::move(cursor)); }, this);
    bodyLayout()->addWidget(new NoteFall(list_, i18n::t(QStringLiteral("feed.discoverEmpty")), nullptr, body()));
}

SavedNotesView::SavedNotesView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("saved-notes"));
    list_ = notesList([](std::optional<QString> cursor) { return chats::im().biz().savedNotes(std::move(cursor)); },
                      this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new NoteFall(list_, i18n::t(QStringLiteral("feed.me.savesEmpty")), nullptr, this));
}

}  // namespace fenk::ui::feed

#include "moc_note_lists.cpp"
