#pragma once
// The note editor in the running app: note links ("/note/<id>") and the
// chat's note-mention tip open it over the signed-in account, with names
// from the people cache.
namespace fenk::app {
void wireNoteScreens();
}
