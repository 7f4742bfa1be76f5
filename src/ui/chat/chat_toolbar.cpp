// The chat screen's side of the composer's toolbar layout: loading and
// saving it per account.
#include "ui/chat/chat_page.h"

#include "im/session/im.h"
#include "ui/composer/desktop_toolbar.h"
#include "ui/kit/lifetime.h"

#include <QPointer>

namespace fenk::ui::chat {

namespace {

// Parameters are taken by value because the coroutine can outlive its caller. The account's local
// copy is written before the request, so a failed upload still leaves the layout on this device.
// No layout is stored as an empty string and sent as JSON null. False means the session was gone
// or the request threw.
QCoro::Task<bool> saveToolbarFor(QPointer<Im> im, QString userID, std::optional<ToolbarLayout> layout) {
    if (!im) co_return false;
    if (SessionStore* store = im->store())
        store->setString("desktopToolbar." + userID, layout ? layout->toJsonText() : QString());
    try {
        auto put = im->biz().putPrefs(Json{{"desktopToolbar", layout ? layout->toJson() : Json(nullptr)}});
        co_await std::move(put);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> storeToolbarText(Im* im, QString userID, QString text) {
    if (SessionStore* store = im->store()) store->setString("desktopToolbar." + userID, text);
    co_return;
}

QCoro::Task<Json> fetchToolbarPrefs(Im* im) {
    auto get = im->biz().getPrefs();
    co_return co_await std::move(get);
}

}  // namespace

void ChatPage::_loadToolbar() {
    const QString user = who().me;
    if (user.isEmpty()) return;
    Im* im = &_im;
    // The saver outlives this screen: it holds the session weakly.
    desktop_toolbar::toolbarSaver() = [session = QPointer<Im>(im), user](std::optional<ToolbarLayout> layout) {
        return saveToolbarFor(session, user, std::move(layout));
    };
    // The saver above is replaced on every call, but the load starts only when the user differs
    // from the last one loaded. The user is recorded before the load starts, so a second chat
    // screen opened meanwhile does not start another.
    if (desktop_toolbar::loadedFor() == user) return;
    desktop_toolbar::loadedFor() = user;
    const QString stored = im->store() ? im->store()->getString("desktopToolbar." + user) : QString();
    launch(this, desktop_toolbar::loadDesktopToolbar(
                     [im, user](QString text) { return storeToolbarText(im, user, std::move(text)); }, stored,
                     [im] { return fetchToolbarPrefs(im); }));
}

}  // namespace fenk::ui::chat
