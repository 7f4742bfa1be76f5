#pragma once
// A note's saved versions (newest first, as the back end lists them) and one
// version read only, with a restore that the back end applies as an edit.
// Each page closes with true after a restore.
#include "notes/book/note_records.h"
#include "ui/kit/page.h"
#include "ui/kit/painted_list.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace fenk::ui::notes {
class NoteTextEdit;
}

namespace fenk::ui::notebook {

class VersionList : public PaintedList {
    Q_OBJECT
public:
    using PaintedList::PaintedList;
    QList<fenk::notes::NoteVersion> versions;
    QString emptyText;
    void changed() {
        relayoutRows();
        viewport()->update();
    }

protected:
    // Row 0 is the hint when there are versions.
    int rowCount() const override { return versions.isEmpty() ? 0 : int(versions.size()) + 1; }
    int rowHeight(int row, int) const override { return row == 0 ? 44 : 56; }
    bool selectable(int row) const override { return row > 0; }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void paintEmpty(QPainter& p, const QRect& rect) override;
};

class NoteHistoryPage : public Page {
    Q_OBJECT
public:
    explicit NoteHistoryPage(QString noteID, QWidget* parent = nullptr);
    VersionList* list() const { return list_; }
    QCoro::Task<> open(int index);

signals:
    void loaded();

private:
    QCoro::Task<> load();
    QString noteID_;
    VersionList* list_;
};

class NoteVersionPage : public Page {
    Q_OBJECT
public:
    NoteVersionPage(QString noteID, fenk::notes::NoteVersion version, QWidget* parent = nullptr);
    QCoro::Task<> restore();
    bool docLoaded() const { return loaded_; }
    QString errorText() const;

signals:
    void stateChanged();

private:
    QCoro::Task<> load();
    QString noteID_;
    fenk::notes::NoteVersion version_;
    bool loaded_ = false, busy_ = false;
    QPushButton* restore_;
    QLabel* error_;
    notes::NoteTextEdit* view_;
};

}  // namespace fenk::ui::notebook
