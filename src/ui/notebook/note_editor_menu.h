#pragma once
// What the notebook puts into the note editor: its "more" menu by role
// (move, send, history, log, public link, delete) and its access page, whose
// re-sharing switch the editor follows at once. Moving, sending and deleting
// are flows of the app, handed in.
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace fenk::ui::notes {
class NoteEditorPage;
}

namespace fenk::ui::notebook {

// An item that sends the note on (to a chat, or its public link): while
// re-sharing is off it is disabled and carries the "sharing is off" line
// (named "menu-<value>-off") under its label.
QAction* addShareMenuItem(QMenu* menu, const QString& value, const QString& label, bool off);

struct EditorMenuFlows {
    std::function<void(ui::notes::NoteEditorPage* page)> move{}, share{}, remove{};
};

// Owner: move, share, history, log, delete. Editor: share, history, log,
// public link. Items are named "menu-<value>".
void fillEditorMenu(ui::notes::NoteEditorPage* page, QMenu* menu, const EditorMenuFlows& flows);

// The access page for the editor's note; every re-sharing flag it learns
// from the back end goes to the editor at once.
QWidget* editorAccessPage(ui::notes::NoteEditorPage* page);

}  // namespace fenk::ui::notebook
