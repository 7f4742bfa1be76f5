/*
 * Holds the message menu layout in force, shared by the whole process, and keeps it in step with
 * the device store and the account's preferences. ensureMessageMenu installs the saver for the
 * current user and starts a load, which shows the stored copy first and then the server's.
 * applyMessageMenu publishes a change at once and saves it afterwards. A generation counter ties
 * the two together, so a fetch begun before a change cannot undo it.
 */
#include "ui/chat/menu/menu_prefs.h"

#include "api/biz_api.h"
#include "api/reply_reader.h"
#include "im/session/im.h"
#include "im/session/im_async.h"
#include "services/session_store.h"

namespace fenk::ui::chat::menu::menu_prefs {

namespace {

struct MenuPrefsState {
    std::optional<QString> owner;
    std::function<QCoro::Task<bool>(std::optional<MenuLayout>)> saver;
    int generation = 0;
};

MenuPrefsState& menuPrefsState() {
    static MenuPrefsState state;
    return state;
}

// A coroutine of its own (not a capturing lambda): the saver may be replaced while it runs.
QCoro::Task<bool> saveMenuLayoutFor(Im* owner, QString key, std::optional<MenuLayout> layout) {
    // The device copy is written before the request, so it holds the choice even when the request
    // fails. No layout is stored as empty text, which decoding treats as nothing saved.
    if (SessionStore* store = owner->store())
        store->setString(key, layout ? QString::fromStdString(layout->toJson().dump()) : QString());
    try {
        auto putting = owner->biz().putPrefs({{"messageMenu", layout ? layout->toJson() : Json()}});
        co_await std::move(putting);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

}  // namespace

Observable<MenuLayout>& messageMenuLayout() {
    static Observable<MenuLayout> layout{MenuLayout()};
    return layout;
}

QCoro::Task<> loadMessageMenu(WriteLocal writeLocal, QString stored, FetchPrefs fetch) {
    if (const auto local = decodeMenuLayout(stored)) messageMenuLayout().set(*local);
    const int generation = menuPrefsState().generation;
    try {
        auto fetching = fetch();
        const Json prefs = co_await std::move(fetching);
        // applyMessageMenu raises the counter, so a reply to a request older than the user's
        // change is dropped, on screen and on the device.
        if (menuPrefsState().generation != generation) co_return;
        const Json value = api::member(prefs, "messageMenu");
        const MenuLayout layout = MenuLayout::normalize(value);
        messageMenuLayout().set(layout);
        // A null preference clears the device copy, while the default layout is shown.
        writeLocal(value.is_null() ? QString() : QString::fromStdString(layout.toJson().dump()));
    } catch (...) {
        // The device copy (or the default) stays in force.
    }
}

QCoro::Task<bool> applyMessageMenu(std::optional<MenuLayout> layout) {
    ++menuPrefsState().generation;
    messageMenuLayout().set(layout.value_or(MenuLayout()));
    // Copied, since ensureMessageMenu may replace the shared saver during the wait below.
    auto saver = menuPrefsState().saver;
    if (!saver) co_return true;
    try {
        // A layout equal to the default is saved as no layout at all.
        auto saving = saver(layout && !layout->isDefault() ? layout : std::nullopt);
        co_return co_await std::move(saving);
    } catch (...) {
        co_return false;
    }
}

void ensureMessageMenu(Im& im, bool force) {
    const std::optional<QString> user = im.userID.get();
    if (!user || user->isEmpty() || !im.store()) return;
    const QString key = "messageMenu." + *user;
    Im* owner = &im;
    // Installed before the early return below, so the saver refers to the session passed last even
    // when nothing is loaded.
    menuPrefsState().saver = [owner, key](std::optional<MenuLayout> layout) {
        return saveMenuLayoutFor(owner, key, std::move(layout));
    };
    MenuPrefsState& state = menuPrefsState();
    if (state.owner == user && !force) return;
    // On a change of user the former user's layout gives way to the default before the new one
    // loads.
    if (state.owner && state.owner != user) messageMenuLayout().set(MenuLayout());
    state.owner = *user;
    const QString stored = im.store()->getString(key);
    auto loading = loadMessageMenu(
        [owner, key](const QString& text) {
            if (SessionStore* store = owner->store()) store->setString(key, text);
        },
        stored, [owner]() { return owner->biz().getPrefs(); });
    im_async::spawn(std::move(loading));
}

void resetForTests() {
    menuPrefsState() = {};
    messageMenuLayout().set(MenuLayout());
}

}  // namespace fenk::ui::chat::menu::menu_prefs
