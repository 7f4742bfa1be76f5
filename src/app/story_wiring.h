#pragma once
// Stories in the running app: the chats tab's row and the title bar's
// header, story reply bubbles and their summary, and opening a story by id
// from a chat or the moments inbox.
namespace fenk::app {
void wireStoryScreens();
}
