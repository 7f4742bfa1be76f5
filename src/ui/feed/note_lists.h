#pragma once
// Feed note lists and actions used all over the feed: the post list of a
// feed endpoint, saving a note (optimistic), the topic page and the saved
// notes view (both waterfalls).
#include "im/moments/moment_records.h"
#include "ui/kit/page.h"
#include "ui/moments/post_list.h"

#include <qcoro/qcorotask.h>
#include <QPointer>

#include <functional>
#include <memory>

namespace fenk::ui::feed {

using fenk::moments::MomentPost;
using ui::moments::PostList;

// A post list over a fetch of the back end's page object {posts, next}.
// It takes no posts that appear elsewhere; it follows changes of its own.
PostList* notesList(std::function<QCoro::Task<Json>(std::optional<QString> cursor)> fetch, QObject* parent);

// Saves or unsaves: the new state shows at once everywhere; a refusal puts
// the earlier copy back with a toast; a save says "feed.saved".
QCoro::Task<> toggleSave(QPointer<QWidget> context, MomentPost post);

// The notes of one topic (without its "#").
class NoteListPage : public Page {
    Q_OBJECT
public:
    explicit NoteListPage(QString topic, QWidget* parent = nullptr);
    PostList* list() const { return list_; }

private:
    PostList* list_;
};

// The notes the user saved (a tab of the Me tab's saved items).
class SavedNotesView : public QWidget {
    Q_OBJECT
public:
    explicit SavedNotesView(QWidget* parent = nullptr);
    PostList* list() const { return list_; }

private:
    PostList* list_;
};

}  // namespace fenk::ui::feed
