#include "ui/chats/chats_env.h"

#include "im/session/im.h"
#include "ui/kit/navigator.h"

namespace fenk::ui::chats {
namespace {
Im* g_chatsIm = nullptr;
}

Im& im() {
    return g_chatsIm ? *g_chatsIm : Im::I();
}

void setIm(Im* instance) {
    g_chatsIm = instance;
}

ChatsHooks& hooks() {
    static ChatsHooks value;
    return value;
}

void push(QWidget* context, QWidget* page) {
    if (auto* nav = Navigator::of(context)) {
        nav->push(page);
        return;
    }
    delete page;
}

void openScreen(QWidget* context, Screen screen, const QString& arg) {
    if (!hooks().pageFor) return;
    if (QWidget* page = hooks().pageFor(screen, arg)) push(context, page);
}

}  // namespace fenk::ui::chats
