#pragma once
// The entry points of the stories screens: the viewer over the whole window
// with the app's services (standardViewerEnv), a story opened by id from a
// chat bubble or the moments inbox, sending a reply into the owner's chat,
// and a new story. The story editor is a later feature: until storyEditor()
// is set, a new story is the picked picture posted as it is (public).
#include "feed/story_records.h"
#include "feed/story_reply.h"
#include "ui/stories/story_comments_sheet.h"
#include "ui/stories/story_viewer.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace fenk::ui::stories {

// The viewer's services over Im::I(), the REST client, the store and the music player.
ViewerEnv standardViewerEnv();

// The comments sheet's services for the signed-in user me.
CommentsEnv standardCommentsEnv(QString me);
// Downloads the next stories' pictures, video heads and music ahead; an
// empty list stops the video downloads.
void fetchStoriesAhead(const QList<fenk::stories::Story>& next);

// Sends a story reply or reaction to the owner's one-to-one chat; true when
// the outbox took it.
QCoro::Task<bool> sendStoryReply(QString owner, fenk::stories::StoryReply reply);

// Fetches the story and opens it alone; a 404 (or an empty record) marks it
// gone and says "story.expired".
QCoro::Task<> openStoryById(QWidget* context, QString storyID);

// The story editor (set by the editor feature): opens it for a picked file.
using StoryEditor = std::function<QCoro::Task<>(QWidget* context, QString path, bool isVideo)>;
StoryEditor& storyEditor();

// Picks a picture or video and opens the editor, or (no editor) posts the
// picture as it is and adds it to the store.
QCoro::Task<> startNewStory(QWidget* context);

// Own stories from the first, or a new story when there are none.
void openMine(QWidget* context);

// The picked file of a new story (tests set it; default: a file dialog).
std::function<QString(QWidget* context)>& storyFilePicker();

}  // namespace fenk::ui::stories
