#pragma once
// A note's access log, 50 entries a page: who viewed or edited it, how often
// and when; openings through the public link without a person. One painted
// list; while another page may exist its last row loads it (a button, or a
// progress mark while loading), and so does scrolling near the end.
#include "notes/book/note_records.h"
#include "ui/kit/page.h"
#include "ui/kit/painted_list.h"

#include <qcoro/qcorotask.h>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::notebook {

class NoteLogList : public PaintedList {
    Q_OBJECT
public:
    explicit NoteLogList(QWidget* parent = nullptr);
    QList<fenk::notes::NoteLogEntry> entries;
    bool loading = false, more = true;
    QString errorText;
    void changed() {
        relayoutRows();
        viewport()->update();
    }
    // The last row that loads the next page, or -1 while there is none.
    int moreRow() const { return more && !entries.isEmpty() ? int(entries.size()) : -1; }
    // What the list shows without entries: the error, a progress mark, or that there are none.
    QString emptyText() const;
    bool selectable(int row) const override { return row == moreRow(); }

signals:
    void nearEnd();

protected:
    int rowCount() const override { return int(entries.size()) + (moreRow() >= 0 ? 1 : 0); }
    int rowHeight(int row, int) const override { return row == moreRow() ? 48 : 56; }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void paintEmpty(QPainter& p, const QRect& rect) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    AvatarPainter* avatars_;
};

class NoteLogPage : public Page {
    Q_OBJECT
public:
    explicit NoteLogPage(QString noteID, QWidget* parent = nullptr);
    // The next page, unless one is loading or none is left.
    QCoro::Task<> more();
    NoteLogList* list() const { return list_; }
    bool atEnd() const { return !list_->more; }

signals:
    void pageLoaded();

private:
    QString noteID_;
    NoteLogList* list_;
};

// "" for no time; "HH:mm" today, "MM-dd HH:mm" this year, else with the year.
QString noteLogTime(qint64 ms);
// An entry as the log shows it, with the person's name ("" for the public
// link), then " · " and its time when it has one.
QString noteLogLine(const fenk::notes::NoteLogEntry& entry, const QString& name);

}  // namespace fenk::ui::notebook
