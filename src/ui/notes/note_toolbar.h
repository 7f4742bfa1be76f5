#pragma once
// The formatting bar over the note: undo and redo of this user's own edits,
// headings, inline styles, lists, to-do lines, quote, code, text and
// background colours, links, tables and a divider. Every button is an ordinary local edit of the editor; a button shows "on"
// when the selection's style holds its attribute.
#include <QWidget>

#include "util/json.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QToolButton;

namespace fenk::ui::notes {

class NoteTextEdit;

// The colours the toolbar offers, in the order shown ("#RRGGBB").
const QStringList& noteTextColours();
const QStringList& noteBackgroundColours();
// The link the user typed in the form stored on the text: "https://" put in
// front when there is no scheme; nothing unless http(s) with a host.
std::optional<QString> noteLinkOf(const QString& typed);

class NoteToolbar : public QWidget {
    Q_OBJECT
public:
    NoteToolbar(NoteTextEdit* editor, QWidget* parent = nullptr);
    // Re-reads the selection's style and the history.
    void refresh();
    // Presses the button with this id ("bold", "h2", "todo", ...).
    void press(const QString& id);
    // The picture button: the page picks files and queues them.
    std::function<void()> onPicture{};
    // The colour dialog: a swatch sets the colour on the selection, "default"
    // removes it, dismissing changes nothing.
    QCoro::Task<> pickColour(bool background);
    // The link dialog: an empty answer removes the link; on a caret the link's
    // text is inserted, linked.
    QCoro::Task<> pickLink();
    // The table editor on a new two-by-two table, inserted when done.
    QCoro::Task<> pickTable();

private:
    struct Button {
        QString id{};
        QToolButton* button = nullptr;
        std::string key{};
        Json value{};
        bool line = false;
    };
    void add(const QString& id, const QString& text, const QString& tipKey, std::string key, Json value, bool line);

    NoteTextEdit* editor_;
    QHBoxLayout* row_ = nullptr;
    std::vector<Button> buttons_;
};

}  // namespace fenk::ui::notes
