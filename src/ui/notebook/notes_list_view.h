#pragma once
// One list of the notebook: the user's own notes (folder chips, tag filter,
// trash, search, new note) or, with shared set, the notes others share with
// the user (search and tags only). The notes are one painted list; a click
// opens the editor, a right click the note's menu.
#include "engine/clock.h"
#include "notes/book/note_records.h"

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fenk::ui::notebook {

class NoteTiles;

class NotesListView : public QWidget {
    Q_OBJECT
public:
    explicit NotesListView(bool shared, QWidget* parent = nullptr);

    QCoro::Task<> load();
    // State read by tests.
    const QList<fenk::notes::NoteSummary>& notes() const { return notes_; }
    bool loading() const { return loading_; }
    bool inTrash() const { return trash_; }
    std::optional<QString> folder() const { return folder_; }
    QString tag() const { return tag_; }
    QStringList tags() const { return tags_; }
    NoteTiles* tiles() const { return tiles_; }
    void go(std::optional<QString> folder, bool trash);
    void pickTag(const QString& tag);
    QCoro::Task<> openNote(int row);
    QCoro::Task<> noteMenu(int row, QPoint global);

signals:
    void loaded();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QCoro::Task<> loadFolders();
    QCoro::Task<> loadTags();
    QCoro::Task<> newFolder();
    QCoro::Task<> manageFolder(QString folderID, QString name);
    QCoro::Task<> newNote();
    QCoro::Task<> trashMenu(fenk::notes::NoteSummary s, QPoint global);
    QCoro::Task<> emptyTrash();
    QCoro::Task<> afterEditor(QWidget* page);
    void rebuildChips();
    void rebuildTags();
    void refreshChrome();
    void removeNote(const QString& id);

    bool shared_;
    bool started_ = false;
    std::optional<QString> folder_;
    bool trash_ = false;
    QString query_, tag_;
    QList<fenk::notes::NoteSummary> notes_;
    QList<fenk::notes::NoteFolder> folders_;
    QStringList tags_;
    bool loading_ = true;
    int generation_ = 0;
    TimerHandle searchTimer_;

    QWidget* chipRow_ = nullptr;
    QHBoxLayout* chips_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* tagRow_ = nullptr;
    QHBoxLayout* tagChips_ = nullptr;
    QWidget* trashBar_ = nullptr;
    QPushButton* emptyTrash_ = nullptr;
    NoteTiles* tiles_ = nullptr;
    QPushButton* newButton_ = nullptr;
};

// Shows the folders to move a note to; the chosen id ("" unfiled) or none.
QCoro::Task<std::optional<QString>> pickNoteFolder(QWidget* context, QString current);

}  // namespace fenk::ui::notebook
