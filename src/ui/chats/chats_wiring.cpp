#include "ui/chats/chats_wiring.h"

#include "im/kinds/folders_store.h"
#include "im/session/im.h"

namespace fenk::ui::chats {

void wireChats(Im& im) {
    Folders::Deps deps;
    deps.currentUser = [&im]() -> std::optional<QString> {
        return im.signedIn.get() ? im.userID.get() : std::nullopt;
    };
    deps.fetch = [&im]() -> QCoro::Task<Json> { return im.biz().folders(); };
    deps.save = [&im](Json folders) -> QCoro::Task<Json> {
        return im.biz().saveFolders(std::move(folders));
    };
    Folders::I().setDeps(std::move(deps));
}

}  // namespace fenk::ui::chats
