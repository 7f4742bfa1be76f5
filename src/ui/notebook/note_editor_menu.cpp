/*
 * Fills the note editor's menu by role and builds the access page that reports back to the editor.
 * A menu entry either pushes a new page on the editor's navigator or runs a flow handed in by the
 * caller. The callbacks hold the editor through a QPointer and do nothing to it once it is gone.
 * The role and the re-sharing flag are read while the menu is filled, so a later change shows only
 * in a menu filled anew.
 */
#include "ui/notebook/note_editor_menu.h"

#include "services/i18n.h"
#include "ui/kit/navigator.h"
#include "ui/notebook/note_access_page.h"
#include "ui/notebook/note_history_page.h"
#include "ui/notebook/note_log_page.h"
#include "ui/notebook/note_publink_section.h"
#include "ui/notes/note_editor_page.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace fenk::ui::notebook {

using i18n::t;
using ui::notes::NoteEditorPage;

QAction* addShareMenuItem(QMenu* menu, const QString& value, const QString& label, bool off) {
    const QString name = QStringLiteral("menu-") + value;
    if (!off) {
        QAction* action = menu->addAction(label);
        action->setObjectName(name);
        return action;
    }
    // A menu item's text is one line: the mark needs a view of its own.
    auto* action = new QWidgetAction(menu);
    // Made without a parent: setDefaultWidget below hands the view to the action, which deletes
    // it.
    auto* view = new QWidget;
    view->setObjectName(name);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 6, 24, 6);
    column->setSpacing(0);
    auto* title = new QLabel(label);
    auto* mark = new QLabel(t("noteShare.shareOff"));
    mark->setObjectName(name + QStringLiteral("-off"));
    QFont small = mark->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    mark->setFont(small);
    column->addWidget(title);
    column->addWidget(mark);
    action->setDefaultWidget(view);
    action->setText(label);
    action->setObjectName(name);
    // A disabled action doesn't emit triggered, so callers connect their handler the same way
    // whether sharing is off or not.
    action->setEnabled(false);
    menu->addAction(action);
    return action;
}

void fillEditorMenu(NoteEditorPage* page, QMenu* menu, const EditorMenuFlows& flows) {
    QPointer<NoteEditorPage> p(page);
    const bool owner = page->role() == QLatin1String("owner");
    const bool editor = page->role() == QLatin1String("edit");
    // Takes over the page it is given. A page that can't be pushed, because the editor is gone or
    // has no navigator, is deleted here, since it has no parent to do it.
    auto push = [p](QWidget* next) {
        if (!p) {
            delete next;
            return;
        }
        if (ui::Navigator* nav = ui::Navigator::of(p)) nav->push(next);
        else delete next;
    };
    // The inner lambda keeps its own copy of the function, so flows need not outlive this call. An
    // empty function leaves an entry that does nothing.
    auto flow = [p](const std::function<void(NoteEditorPage*)>& run) {
        return [p, run] {
            if (p && run) run(p);
        };
    };
    if (owner)
        menu->addAction(t("noteShare.moveToGroup"), page, flow(flows.move))->setObjectName(QStringLiteral("menu-move"));
    QObject::connect(addShareMenuItem(menu, QStringLiteral("share"), t("notes.share"), page->shareOff()),
                     &QAction::triggered, page, flow(flows.share));
    menu->addAction(t("noteCollab.history"), page, [p, push] {
            if (p) push(new NoteHistoryPage(p->noteId()));
        })->setObjectName(QStringLiteral("menu-history"));
    menu->addAction(t("noteShare.log"), page, [p, push] {
            if (p) push(new NoteLogPage(p->noteId()));
        })->setObjectName(QStringLiteral("menu-log"));
    // The owner reaches the public link through the access page.
    if (editor)
        QObject::connect(addShareMenuItem(menu, QStringLiteral("publink"), t("notePublink.title"), page->shareOff()),
                         &QAction::triggered, page, [p, push] {
                             if (p) push(new NotePublinkPage(p->noteId()));
                         });
    if (owner)
        menu->addAction(t("common.delete"), page, flow(flows.remove))->setObjectName(QStringLiteral("menu-delete"));
}

// The page comes without a parent, so the caller has to give it an owner.
QWidget* editorAccessPage(NoteEditorPage* editor) {
    auto* page = new NoteAccessPage(editor->noteId());
    QPointer<NoteEditorPage> p(editor);
    page->onShareOff = [p](bool off) {
        if (p) p->setShareOff(off);
    };
    return page;
}

}  // namespace fenk::ui::notebook
