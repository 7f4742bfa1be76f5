#include "ui/composer/composer_field.h"

#include "services/i18n.h"
#include "ui/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTimer>

namespace fenk::ui {

ComposerField::ComposerField(QWidget* parent) : QPlainTextEdit(parent) {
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
    if (lines == lines_) return;
    lines_ = lines;
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

void ComposerField::insertAtCaret(const QString& text) {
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
    QPlainTextEdit::keyPressEvent(e);
}

void ComposerField::keyReleaseEvent(QKeyEvent* e) {
    if (onKey && onKey(e)) {
        e->accept();
        return;
    }
    QPlainTextEdit::keyReleaseEvent(e);
}

void ComposerField::inputMethodEvent(QInputMethodEvent* e) {
    composing_ = !e->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(e);
}

void ComposerField::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    if (onFocusIn) onFocusIn();
}

void ComposerField::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu(e->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* paste = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste")) paste = a;
    if (!paste) {
        // No text on the clipboard: files and pictures can still be pasted.
        paste = new QAction(i18n::t("composer.desk.paste"), menu);
        menu->addAction(paste);
    } else {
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
