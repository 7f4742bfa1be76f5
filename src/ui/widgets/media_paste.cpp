/*
 * Wraps a child widget and catches the paste key for it and everything inside it. The shortcut
 * starts paste(), which awaits onPaste_ and, when that answers false or throws, triggers the
 * built-in paste of the text field that had the focus.
 */
#include "ui/widgets/media_paste.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

namespace fenk::ui {

MediaPaste::MediaPaste(OnPaste onPaste, QWidget* child, QWidget* parent)
    : QWidget(parent), onPaste_(std::move(onPaste)) {
    setObjectName("mediaPaste");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    auto* shortcut = new QShortcut(QKeySequence::Paste, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { paste(); });
}

QCoro::Task<> MediaPaste::paste() {
    // Noted before the wait, since the focus may move meanwhile; the guarded pointer turns null if
    // that widget is deleted.
    QPointer<QWidget> focused = QApplication::focusWidget();
    bool handled = false;
    try {
        auto ask = onPaste_();
        handled = co_await ask;
    } catch (...) {
    }
    if (handled || !focused) co_return;
    // Never lose a text paste: the element that had the focus pastes as usual.
    if (auto* e = qobject_cast<QPlainTextEdit*>(focused.data()))
        e->paste();
    else if (auto* e = qobject_cast<QTextEdit*>(focused.data()))
        e->paste();
    else if (auto* e = qobject_cast<QLineEdit*>(focused.data()))
        e->paste();
}

}  // namespace fenk::ui

#include "moc_media_paste.cpp"
