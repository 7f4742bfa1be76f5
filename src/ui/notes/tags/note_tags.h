#pragma once
// The note's tags under its title: one chip per tag ("#" and the tag, with a
// remove mark while the tags may be changed) and the "+ tag" chip while
// fewer than ten are set; and the dialog that asks for a new tag, offering
// the user's known tags that the note lacks.
#include <qcoro/qcorotask.h>

#include <QStringList>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace fenk::api {
class BizApi;
}

namespace fenk::ui {
class FlowLayout;
}

namespace fenk::ui::notes {

constexpr int kMaxNoteTags = 10;

class NoteTagsRow : public QWidget {
    Q_OBJECT
public:
    explicit NoteTagsRow(QWidget* parent = nullptr);
    // Rebuilt only when something shown changes; hidden with no tags and no right to add.
    void setTags(const QStringList& tags, bool changeable);

signals:
    void addRequested();
    void removeRequested(const QString& tag);

private:
    FlowLayout* flow_ = nullptr;
    QStringList tags_;
    bool changeable_ = false;
    bool built_ = false;
};

// The typed text as a query: trimmed, leading "#" and "＃" removed, lower case.
QString tagQuery(const QString& typed);
// Known tags to offer: not on the note (letter case ignored), containing the
// query, in the given order, at most 20.
QStringList tagSuggestions(const QStringList& known, const QStringList& current, const QString& typed);

class NoteTagDialog : public QWidget {
    Q_OBJECT
public:
    NoteTagDialog(QStringList current, QWidget* parent = nullptr);
    void setKnown(QStringList known);
    QLineEdit* input() const { return input_; }
    QStringList shown() const { return shown_; }
    // Done or Enter: the first cleaned tag of the text; stays open when there is none.
    void done();

private:
    void rebuild();

    QStringList current_, known_, shown_;
    QLineEdit* input_ = nullptr;
    QWidget* chips_ = nullptr;
    FlowLayout* flow_ = nullptr;
};

// Asks for one tag; nothing when cancelled.
QCoro::Task<std::optional<QString>> askNoteTag(const QWidget* context, api::BizApi* biz, QStringList current);

}  // namespace fenk::ui::notes
