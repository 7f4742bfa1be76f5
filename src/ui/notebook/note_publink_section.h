#pragma once
// A note's public link: people without an account read the note in a
// browser. The owner switches it on and sets its expiry, its digit password
// and whether the author is named; anyone who may open the note sees the
// address while it is on. The section stands in the owner's access page;
// editors reach it on a page of its own.
#include "notes/book/note_records.h"
#include "notes/book/note_requests.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace fenk::ui::notebook {

// "never" for none, "expired" once past now, else "until MM-dd HH:mm" (the
// year in front outside the current year).
QString publinkExpiryText(const std::optional<QDateTime>& expiresAt, const QDateTime& now);

class NotePublinkSection : public QWidget {
    Q_OBJECT
public:
    explicit NotePublinkSection(QString noteID, QWidget* parent = nullptr);
    const std::optional<fenk::notes::NotePublink>& state() const { return state_; }
    bool busy() const { return busy_; }

    // One change of the link; showAuthor defaults to the current state's.
    QCoro::Task<> put(bool on, std::optional<fenk::notes::book_requests::PublinkExpiry> expiry,
                      std::optional<QString> password, std::optional<bool> showAuthor = std::nullopt);

signals:
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> run(std::function<QCoro::Task<fenk::notes::NotePublink>()> request, QString done);
    QCoro::Task<> askExpiry();
    QCoro::Task<> askPassword();
    QCoro::Task<> askRegenerate();
    void rebuild();

    QString noteID_;
    std::optional<fenk::notes::NotePublink> state_;
    bool busy_ = false;
    QVBoxLayout* box_ = nullptr;
};

// The password question: digits only, 4 to 8 of them. Closes with the digits,
// with "" to remove the password, or with nothing.
class PublinkPasswordDialog : public QWidget {
    Q_OBJECT
public:
    explicit PublinkPasswordDialog(bool hasPassword, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QString errorText() const;

private:
    void save();
    QLineEdit* field_;
    QLabel* count_;
    QLabel* error_;
};

// The section on its own page, for an editor who is not the owner.
class NotePublinkPage : public Page {
    Q_OBJECT
public:
    explicit NotePublinkPage(QString noteID, QWidget* parent = nullptr);
    NotePublinkSection* section() const { return section_; }

private:
    NotePublinkSection* section_;
};

}  // namespace fenk::ui::notebook
