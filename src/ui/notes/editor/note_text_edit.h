#pragma once
// The note's text area: a QTextEdit over the note document whose every change
// is known as a Delta. The user's typing is read back from the document as
// the smallest change (localChange); the page's own changes (a remote
// operation, undo, a toolbar or shortcut rewrite) are applied as deltas. The
// caret is moved through remote operations, Qt's undo is off (see
// NoteHistory), and other people's carets and selections, comment marks, list
// markers and quote bars are drawn over the text.
#include "notes/delta/delta.h"
#include "notes/edit/note_history.h"
#include "notes/live/live_events.h"

#include <QTextCursor>
#include <QTextEdit>

#include <functional>
#include <optional>

namespace fenk::ui::notes {

using fenk::notes::Delta;
using fenk::notes::LiveUser;
using fenk::notes::NoteSel;

class NoteTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit NoteTextEdit(QWidget* parent = nullptr);

    // Shows a whole document. With keepSelection the caret stays where it
    // was (clamped); the history is cleared.
    void setContent(const Delta& doc, bool keepSelection = false);
    const Delta& content() const { return shadow_; }
    // Counts whole-document loads: a position held across a wait is void once it moves on.
    int contentGeneration() const { return generation_; }
    qint64 documentLength() const { return shadow_.length(); }

    // Another client's change: applied with the caret and selection moved
    // through it and the history rewritten; false when it does not fit (the
    // caller reloads).
    bool applyRemote(const Delta& change);
    // A change of this user made by the page (toolbar, shortcut, table edit):
    // applied, recorded for undo and reported as localChange.
    bool applyLocal(const Delta& change);

    void undo();
    void redo();
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    fenk::notes::NoteHistory& history() { return history_; }

    std::optional<NoteSel> selectionRange() const;
    void selectRange(qint64 index, qint64 length);
    // Attributes at the selection: the run before the caret, and the line's.
    Json selectionStyle() const;

    // Sets attributes (a null value removes one) on the selected text; at a
    // bare caret on what is typed next.
    void formatText(const Json& attrs);
    // Sets line attributes on every line the selection touches.
    void formatLines(const Json& attrs);
    // Replaces the selection by an embed (no valid selection: before the
    // final line break) and puts the caret after it.
    void insertEmbed(const Json& embed);

    // What is drawn over the text.
    void setRemoteUsers(QList<LiveUser> users);
    void setHighlights(QList<NoteSel> ranges);
    void setNameOf(std::function<QString(const QString&)> nameOf) { nameOf_ = std::move(nameOf); }

    // Pasted or dropped content is offered here first (dropAt: the document
    // position under the drop point); true when it was taken as media.
    std::function<bool(const QMimeData* source, std::optional<qint64> dropAt)> mediaHook{};

    // The link under a point of the viewport ("" when none).
    QString linkAt(const QPoint& point) const;
    // Where a clicked link goes (default: outside::openWebLink, web links only).
    std::function<void(const QString& link)> linkOpener{};
    // A click on a picture or a table: its position and its embed ({"image": url}, ...).
    std::function<void(qint64 position, const Json& embed)> embedOpener{};
    // The embed at a position of the document (null when the character is none).
    Json embedAt(qint64 position) const;
    // The position of the embed under a point of the viewport, or -1.
    qint64 embedUnder(const QPoint& point) const;

    // The clock of history merging (ms since the epoch).
    void setNow(std::function<qint64()> now) { now_ = std::move(now); }

signals:
    // Files are being dragged over the text (true) or no longer (false).
    void dropHint(bool on);
    // A change this user made, already applied to content().
    void localChange(const fenk::notes::Delta& change, bool typed);
    void selectionMoved(std::optional<fenk::notes::NoteSel> sel);
    void historyChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void onContentsChange(int pos, int removed, int added);
    void takeLocal(const Delta& change, bool typed);
    // Draws what lies over the text inside area (a part of the viewport).
    void paintOverlay(QPainter& p, const QRect& area);
    // Lets the lines in view keep their shaped glyphs between paints.
    void keepGlyphsInView();
    QRect caretRect(qint64 pos) const;
    QList<QRect> rangeRects(qint64 a, qint64 b) const;

    Delta shadow_;
    fenk::notes::NoteHistory history_;
    bool quiet_ = false;
    QList<LiveUser> users_;
    QList<NoteSel> highlights_;
    std::function<QString(const QString&)> nameOf_;
    std::function<qint64()> now_;
    std::optional<NoteSel> lastSel_;
    QTextCursor glyphsFrom_, glyphsTo_;  // the lines that keep their glyphs
    int generation_ = 0;
};

// A user's colour: a djb2-style hash of the id's UTF-16 units over 8 colours.
QColor userColor(const QString& userID);
int userColorIndex(const QString& userID);

}  // namespace fenk::ui::notes
