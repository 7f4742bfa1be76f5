#pragma once
// A chat group's documents: the notes the group has a rule on, and a new
// group document that every member may edit, announced in the group by a card.
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

class QPushButton;

namespace fenk::ui::notebook {

class NoteTiles;

class GroupNotesPage : public Page {
    Q_OBJECT
public:
    explicit GroupNotesPage(QString groupID, QWidget* parent = nullptr);
    QCoro::Task<> load();
    QCoro::Task<> create();
    NoteTiles* tiles() const { return tiles_; }
    bool busy() const { return busy_; }

signals:
    void loaded();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QCoro::Task<> open(QString noteID);
    QString groupID_;
    NoteTiles* tiles_;
    QPushButton* newButton_;
    bool busy_ = false;
};

}  // namespace fenk::ui::notebook
