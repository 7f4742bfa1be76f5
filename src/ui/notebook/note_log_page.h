#pragma once
// A note's access log, 50 entries a page: who opened or edited it and when;
// openings through the public link without a person. One painted list; the
// next page loads when the end comes into view.
#include "notes/book/note_records.h"
#include "ui/kit/page.h"
#include "ui/kit/painted_list.h"

#include <qcoro/qcorotask.h>

namespace fenk::ui::notebook {

class NoteLogList : public PaintedList {
    Q_OBJECT
public:
    using PaintedList::PaintedList;
    QList<fenk::notes::NoteLogEntry> entries;
    QString emptyText;
    void changed() {
        relayoutRows();
        viewport()->update();
    }

signals:
    void nearEnd();

protected:
    int rowCount() const override { return int(entries.size()); }
    int rowHeight(int, int) const override { return 52; }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void paintEmpty(QPainter& p, const QRect& rect) override;
    void scrollContentsBy(int dx, int dy) override;
};

class NoteLogPage : public Page {
    Q_OBJECT
public:
    explicit NoteLogPage(QString noteID, QWidget* parent = nullptr);
    QCoro::Task<> more();
    NoteLogList* list() const { return list_; }
    bool atEnd() const { return end_; }

signals:
    void pageLoaded();

private:
    QString noteID_;
    NoteLogList* list_;
    bool busy_ = false, end_ = false;
};

// "HH:mm" today, else the date and time.
QString noteLogTime(qint64 ms);

}  // namespace fenk::ui::notebook
