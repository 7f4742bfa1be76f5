#pragma once
// The note editor in the running app: note links ("/note/<id>") and the
// chat's note-mention tip open it over the signed-in account, with names
// from the people cache.
namespace fenk::app {
// Also wires the notebook (wireNotebook): the Me tab's notebook page, the
// editor's access page and menu, note cards, group documents and adding
// chat messages to a note.
void wireNoteScreens();
void wireNotebook();
}
