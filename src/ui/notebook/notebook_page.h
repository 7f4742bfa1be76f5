#pragma once
// The notebook: the user's own notes and the notes shared with the user, in
// two tabs; each tab keeps its list's state while the other is shown.
#include "ui/kit/page.h"

class QStackedWidget;
class QTabBar;

namespace fenk::ui::notebook {

class NotesListView;

class NotebookPage : public Page {
    Q_OBJECT
public:
    explicit NotebookPage(QWidget* parent = nullptr);
    NotesListView* mine() const { return mine_; }
    NotesListView* shared() const { return shared_; }
    QTabBar* tabs() const { return tabs_; }

private:
    QTabBar* tabs_;
    QStackedWidget* stack_;
    NotesListView* mine_;
    NotesListView* shared_;
};

}  // namespace fenk::ui::notebook
