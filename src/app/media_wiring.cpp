#include "app/media_wiring.h"

#include "app/qt_camera.h"
#include "im/session/im.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/composer/attach/attach_pickers.h"
#include "ui/media/editor/image_editor.h"
#include "ui/nav/nav.h"
#include "ui/profile/profile_hooks.h"
#include "ui/shared_media/shared_kind_tab.h"
#include "ui/shared_media/shared_media_page.h"
#include "api/biz_api.h"

namespace fenk::app {

namespace {

QCoro::Task<> openSharedMedia(Im* im, ui::chat::ChatPage* page) {
    const auto who = page->who();
    const QString cid = who.cid;
    auto* shared = new ui::shared_media::SharedMediaPage(
        cid, who.groupID.value_or(QString()),
        who.isGroup() ? QString() : who.peer.value_or(QString()), who.me,
        [im, cid](QString kind, qint64 cursor) {
            return im->biz().searchMessages(cid, cursor, kind, ui::shared_media::SharedKindTab::kPageLimit, {});
        });
    auto pushing = nav::push(page, shared);
    co_await std::move(pushing);
}

}  // namespace

void installMediaScreens(Im& im) {
    // Not a coroutine lambda: the menu holds only a copy of it while the page is open.
    ui::chat::frame::ChatFrame::moreActions()["shared"] = [&im](ui::chat::ChatPage& page) {
        return openSharedMedia(&im, &page);
    };
    // A profile's shared-media row: the one-to-one conversation with that user.
    ui::profile::profileHooks().sharedMediaPage = [&im](const QString& conversationID,
                                                       const QString& peer) -> QWidget* {
        return new ui::shared_media::SharedMediaPage(
            conversationID, QString(), peer, im.userID.get().value_or(QString()),
            [&im, conversationID](QString kind, qint64 cursor) {
                return im.biz().searchMessages(conversationID, cursor, kind,
                                               ui::shared_media::SharedKindTab::kPageLimit, {});
            });
    };
    // The attach panel's camera uses the platform camera.
    camera_qt::installQtCamera();
    // The send preview's edit button opens the picture editor.
    ui::attachPickers().editImage = [](QWidget* context, QByteArray bytes) {
        return ui::media_pages::editImage(context, std::move(bytes));
    };
}

}  // namespace fenk::app
