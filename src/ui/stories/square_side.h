#pragma once
// The square's story actions that live outside the viewer: sending a story
// into a chat the user picks, and the square sources the viewer is opened
// with (a user's square stories fetched from the back end, or one story
// opened by id that stands alone).
#include "feed/story_records.h"
#include "feed/story_reply.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace fenk::ui::stories {

// The share payload of a story: its id, preview, media kind and owner.
fenk::stories::StoryReply sharePayload(const fenk::stories::Story& story);

// Picks a chat (title "square.share") and sends the story there as a share
// message; says "story.sentTo" {name} or "story.sendFailed".
QCoro::Task<> shareStory(QWidget* context, fenk::stories::Story story);

// Public square stories: each user's whole list from the back end, no
// further users, and every owner's profile may open.
fenk::stories::SquareSource squareUserSource();
// A square story opened alone (by id): just that story, no profile.
fenk::stories::SquareSource singleStorySource(const fenk::stories::Story& story);

}  // namespace fenk::ui::stories
