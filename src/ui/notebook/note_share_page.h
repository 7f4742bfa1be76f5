#pragma once
// A snapshot of a note sent into a chat, read only, with a button that saves
// a copy among the user's own notes.
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace fenk::ui::notes {
class NoteTextEdit;
}

namespace fenk::ui::notebook {

class NoteSharePage : public Page {
    Q_OBJECT
public:
    explicit NoteSharePage(QString shareID, QWidget* parent = nullptr);
    bool loaded() const { return loaded_; }
    QString errorText() const;

signals:
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> saveMine();

    QString shareID_;
    QString title_, delta_, thumb_;
    bool loaded_ = false, busy_ = false;
    QLabel* titleLabel_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* save_ = nullptr;
    notes::NoteTextEdit* view_ = nullptr;
};

}  // namespace fenk::ui::notebook
