#include "app/notes_wiring.h"

#include "im/kinds/kind_hooks.h"
#include "im/moments/moments_store.h"
#include "im/notes/note_mention.h"
#include "im/session/im.h"
#include "ui/nav/links.h"
#include "ui/notes/note_editor_page.h"

namespace fenk::app {

namespace {

ui::notes::NoteEditorEnv signedInEnv() {
    ui::notes::NoteEditorEnv env;
    env.biz = &Im::I().biz();
    env.me = Im::I().userID().value_or(QString());
    env.nameOf = [](const QString& id) { return moments::Moments::I().nameOf(id); };
    env.ensurePeople = [](const QStringList& ids) { moments::Moments::I().ensurePeople(ids); };
    env.upload.untilReady = [] { return Im::I().untilReady(); };
    env.upload.uploadFile = [](std::string id, std::string path, std::string name, std::string type) {
        return Im::I().client().uploadFile(id, path, name, type);
    };
    return env;
}

}  // namespace

void wireNoteScreens() {
    auto& kinds = kinds::KindHooks::I();
    kinds.isNoteTip = [](const kinds::Msg& m) { return notes::isNoteTip(m); };
    kinds.noteMentionText = [](const kinds::Msg& m, const kinds::Me& me, const kinds::OptText& peer) {
        return notes::noteMentionText(m, me, peer);
    };
    kinds.noteMentionSummary = [](const kinds::Msg& m, const kinds::Me& me, const kinds::OptText& peer) {
        return notes::noteMentionSummary(m, me, peer);
    };
    ui::notes::NoteEditorPage::envHook() = signedInEnv;
    // "<note id>" from a link, "<note id>\n<comment id>" from a mention tip.
    links::setPage("note", [](const QString& value) -> QWidget* {
        const QString id = value.section(QLatin1Char('\n'), 0, 0);
        const QString comment = value.section(QLatin1Char('\n'), 1, 1);
        auto* page = new ui::notes::NoteEditorPage(ui::notes::NoteEditorPage::envHook()(), id, {}, {}, comment);
        moments::Moments::I().peopleTick.watch(page, [page](int) { page->peopleChanged(); });
        return page;
    });
}

}  // namespace fenk::app
