#include "app/media_wiring.h"

#include "im/session/im.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/nav/nav.h"
#include "ui/shared_media/shared_media_page.h"

namespace fenk::app {

void installMediaScreens(Im& im) {
    ui::chat::frame::ChatFrame::moreActions()["shared"] = [&im](ui::chat::ChatPage& page) -> QCoro::Task<> {
        auto* shared = new ui::shared_media::SharedMediaPage(im, page.cid(), page.groupID().value_or(QString()),
                                                             page.isGroup() ? QString() : page.peer().value_or(QString()));
        auto pushing = nav::push(&page, shared);
        co_await std::move(pushing);
    };
}

}  // namespace fenk::app
