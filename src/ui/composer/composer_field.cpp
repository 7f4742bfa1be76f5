/*
 * Keeps a plain-text editor within a height range and a length limit, and hands its keys, focus
 * and menu paste to callbacks. Typed keys and inserted text are measured against room() before
 * they reach the document; what arrives another way is cut afterwards by cutToLimit(), which runs
 * on each textChanged. Changes in the layout's size drive fitLines(), which fixes the height. A
 * callback may be unset, so each is tested before it is called.
 */
#include "ui/composer/composer_field.h"

#include "services/i18n.h"
#include "ui/theme/theme.h"
#include "util/text/text_util.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

namespace fenk::ui {

ComposerField::ComposerField(QWidget* parent)
    : QPlainTextEdit(parent), maxUnits_(text_util::kMaxMessageText) {
    setObjectName("composerInput");
    setFrameShape(QFrame::NoFrame);
    setFont(uiFont(15));
    setPlaceholderText(i18n::t("composer.desk.placeholder"));
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(4);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitLines(); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] { cutToLimit(); });
}

// A limit below 1 becomes 1, and text already over the new limit is cut at once.
void ComposerField::setMaxUnits(int units) {
    maxUnits_ = std::max(1, units);
    cutToLimit();
}

int ComposerField::room() const {
    const QTextCursor c = textCursor();
    // characterCount() includes the document's closing paragraph separator, which is not text.
    const int length = document()->characterCount() - 1;
    // Selected text counts as free because the insert replaces it: limit 10, length 9 and 3
    // selected give 10 - (9 - 3) = 4.
    return std::max(0, maxUnits_ - (length - (c.selectionEnd() - c.selectionStart())));
}

void ComposerField::cutToLimit() {
    // Whatever got past the checks below (an input method, a set text) is cut at the end.
    const int length = document()->characterCount() - 1;
    if (length <= maxUnits_) return;
    const QString text = toPlainText();
    QTextCursor c(document());
    // toPlainText() has one unit per document position, so an index into it serves as a cursor
    // position.
    c.setPosition(int(text_util::safeCut(text, maxUnits_)));
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // Removing text emits textChanged and so re-enters this method; the length test at the top
    // ends that second pass.
    c.removeSelectedText();
    if (onTooLong) onTooLong();
}

void ComposerField::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Pasted and dropped text is cut to the limit before the document has to lay it out.
    insertAtCaret(source->text());
    ensureCursorVisible();
}

int ComposerField::lineHeight() const {
    return QFontMetrics(font()).lineSpacing();
}

QSize ComposerField::sizeHint() const {
    const int margins = int(2 * document()->documentMargin()) + contentsMargins().top() +
                        contentsMargins().bottom();
    return {200, lines_ * lineHeight() + margins};
}

void ComposerField::fitLines() {
    // The plain layout measures its document in lines, wrapped lines included.
    const int lines = std::clamp(int(document()->documentLayout()->documentSize().height()),
                                 kMinLines, kMaxLines);
    // Clamping turns 1 line into 3, leaves 7 alone and turns 25 into 10. A size signal that leaves
    // the result unchanged stops here without another layout pass.
    if (lines == lines_) return;
    lines_ = lines;
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

void ComposerField::insertAtCaret(const QString& whole) {
    const int free = room();
    const QString text = whole.size() <= free ? whole : whole.left(text_util::safeCut(whole, free));
    // As the text is already cut to fit, the textChanged from the insert finds nothing more to
    // cut, and onTooLong is called once.
    if (text.size() < whole.size() && onTooLong) onTooLong();
    QTextCursor c = textCursor();
    if (c.isNull()) {
        c = QTextCursor(document());
        c.movePosition(QTextCursor::End);
    }
    c.insertText(text);
    setTextCursor(c);
}

void ComposerField::keyPressEvent(QKeyEvent* e) {
    if (onKey && onKey(e)) {
        e->accept();
        return;
    }
    // A full field takes no more typed characters.
    if (!e->text().isEmpty() && e->text().at(0).isPrint() && room() < e->text().size()) {
        // Keys without a printable character, such as Backspace, do not get here, so a full field
        // can still be edited.
        e->accept();
        if (onTooLong) onTooLong();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// Releases go to the same callback as presses, so the handler has to check the event type itself.
void ComposerField::keyReleaseEvent(QKeyEvent* e) {
    if (onKey && onKey(e)) {
        e->accept();
        return;
    }
    QPlainTextEdit::keyReleaseEvent(e);
}

void ComposerField::inputMethodEvent(QInputMethodEvent* e) {
    // Set before the base class handles the event, so that text changes it causes already see the
    // new state. A commit with no preedit text clears it.
    composing_ = !e->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(e);
}

void ComposerField::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    if (onFocusIn) onFocusIn();
}

void ComposerField::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu(e->pos());
    // popup() returns at once, so the menu has to outlive this call and delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* paste = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste")) paste = a;
    if (!paste) {
        // No text on the clipboard: files and pictures can still be pasted.
        paste = new QAction(i18n::t("composer.desk.paste"), menu);
        menu->addAction(paste);
    } else {
        // Drops the entry's built-in paste, leaving only the connection made below.
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
    }
    paste->setEnabled(true);
    // The menu closes first; then the composer's paste runs.
    connect(paste, &QAction::triggered, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (onPaste) onPaste();
        });
    });
    menu->popup(e->globalPos());
}

}  // namespace fenk::ui
