#include "ui/chats/chats_env.h"

#include "im/session/im.h"
#include "im/session/im_async.h"
#include "ui/nav/nav.h"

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

Observable<int>& rowMarksChanged() {
    static Observable<int> tick{0};
    return tick;
}

namespace {
QCoro::Task<> pushAndForget(const QWidget* context, QWidget* page) {
    auto route = nav::push<bool>(context, page);
    co_await std::move(route);
}
}  // namespace

void push(QWidget* context, QWidget* page) {
    im_async::spawn(pushAndForget(context, page));
}

void openScreen(QWidget* context, Screen screen, const QString& arg) {
    if (!hooks().pageFor) return;
    if (QWidget* page = hooks().pageFor(screen, arg)) push(context, page);
}

}  // namespace fenk::ui::chats
