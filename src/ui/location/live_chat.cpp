/*
 * Keeps one chat screen in step with the live shares and handles the location attachment. Store
 * changes, arriving live tips and loaded pages lead to follow or followBanner, which lay
 * invitation cards out again and put up, update or remove the banner. Clicks enter through
 * rowAction and become a map page or an operation sent through liveCall. attachLocation shows the
 * sheet and hands the answer to actOnPick. The page may go away during an await, so code that uses
 * it afterwards checks an Alive guard first.
 */
#include "ui/location/live_chat.h"

#include "api/biz_api.h"
#include "im/kinds/live_shares.h"
#include "im/kinds/live_tips.h"
#include "im/kinds/rich.h"
#include "im/session/im.h"
#include "imsdk/message_manager.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/message_list.h"
#include "ui/kit/lifetime.h"
#include "ui/location/live_banner.h"
#include "ui/location/live_call.h"
#include "ui/location/live_map_page.h"
#include "ui/location/location_sheet.h"
#include "ui/nav/nav.h"
#include "ui/widgets/common.h"

#include <QLayout>

namespace fenk::ui::location {

namespace {

QCoro::Task<> liveChatOpCall(api::BizApi* biz, QString shareId, QString op) {
    auto sending = biz->liveOp(std::move(shareId), std::move(op));
    co_await std::move(sending);
}

QCoro::Task<> liveChatInviteCall(api::BizApi* biz, QString peer, int minutes) {
    auto inviting = biz->inviteLive(std::move(peer), minutes);
    co_await std::move(inviting);
}

}  // namespace

LiveChat::LiveChat(chat::ChatPage& page) : QObject(&page), page_(page) {
    // LiveChat::of finds the feature by this name among the page's direct children, so the two
    // strings and the parent must stay in step.
    setObjectName("liveChat");
    page_.addFeature(this);
    page_.im().live().shares.watch(this, [this](const QList<LiveShare>&) { follow(); });
    // A decline or stop tip changes what earlier cards say.
    connect(&page_, &chat::ChatPage::arrived, this, [this](const imsdk::ImMessage& m) {
        if (live::isLiveTip(m.json())) follow();
    });
    // An older page lays its own cards out fresh: rows already there stay.
    connect(&page_, &chat::ChatPage::paged, this, [this] {
        // When the paged rows make up the whole list, such as 20 of 20, there may be cards to
        // refresh and the full pass runs. With 20 of 40 only the banner is checked.
        if (size_t(page_.listState().pagedCount) >= page_.messages().size())
            follow();
        else
            followBanner();
    });
    follow();
}

LiveChat* LiveChat::of(const chat::ChatPage* page) {
    return page ? page->findChild<LiveChat*>("liveChat", Qt::FindDirectChildrenOnly) : nullptr;
}

// Group chats, a page without a frame and a frame that does not offer live sharing all give an
// empty string, which callers read as not available.
QString LiveChat::livePeer() const {
    if (page_.who().isGroup() || !page_.frame() || !page_.frame()->_liveOffered()) return {};
    return page_.who().peer.value_or(QString());
}

void LiveChat::follow() {
    // Cards: laid out again with the store's news.
    bool cards = false;
    for (const auto& m : page_.messages()) {
        const auto tip = live::liveTipOf(m.json());
        if (!tip || tip->op != "invite") continue;
        // Cards are only marked here, by client message id; the list is refreshed once after the
        // loop, or not at all when it holds no invitation.
        page_.list()->invalidate(QString::fromStdString(m.clientMsgID()));
        cards = true;
    }
    if (cards) page_.list()->refresh();
    followBanner();
}

void LiveChat::followBanner() {
    // While a share with the peer runs.
    const QString peer = livePeer();
    const auto running = peer.isEmpty() ? std::nullopt : page_.im().live().activeWith(peer);
    if (!running) {
        if (banner_) banner_->deleteLater();
        banner_ = nullptr;
        return;
    }
    // The same share updates the banner in place. A different id falls through to a new banner,
    // whose click handler carries the new id.
    if (banner_ && banner_->share().id == running->id) {
        banner_->setShare(*running);
        return;
    }
    if (banner_) banner_->deleteLater();
    const QString id = running->id;
    banner_ = new LiveBanner(*running, [this, id] { openLiveMap(id); });
    page_.bannerSlot()->layout()->addWidget(banner_);
    banner_->show();
}

void LiveChat::openLiveMap(const QString& shareId) {
    if (page_.who().isGroup()) return;
    const auto& conv = page_.conv();
    auto* map = new LiveMapPage(page_.im(), shareId, page_.who().peer.value_or(QString()),
                                QString::fromStdString(conv.showName()),
                                QString::fromStdString(conv.faceURL()));
    // The lambda captures nothing: arguments are copied into the coroutine frame, while captures
    // would sit in a temporary closure that is gone after the first suspension.
    launch(&page_, [](chat::ChatPage* page, QWidget* screen) -> QCoro::Task<> {
        auto pushing = nav::push(page, screen);
        co_await std::move(pushing);
    }(&page_, map));
}

void LiveChat::runCardAction(const chat::RowHit& hit) {
    if (hit.action == "liveOpen") {
        openLiveMap(hit.value);
    } else if (hit.action == "liveOp") {
        const QStringList parts = hit.value.split('\n');
        // The value is the share id, a line break and the operation, as placeButtons builds it;
        // anything but two parts is ignored.
        if (parts.size() != 2) return;
        api::BizApi* biz = &page_.im().biz();
        const QString id = parts[0], op = parts[1];
        launch(&page_, [](chat::ChatPage* page, LiveAction action) -> QCoro::Task<> {
            auto running = liveCall(page, page->im().live(), std::move(action));
            co_await std::move(running);
        }(&page_, [biz, id, op] { return liveChatOpCall(biz, id, op); }));
    }
}

QCoro::Task<> LiveChat::attachLocation() {
    Alive alive(&page_);
    const bool offerLive = !livePeer().isEmpty();
    auto asking = showLocationSheet(&page_, offerLive);
    std::optional<LocationPick> pick = co_await std::move(asking);
    if (!pick || !alive) co_return;
    auto acting = actOnPick(std::move(*pick));
    co_await std::move(acting);
}

QCoro::Task<> LiveChat::actOnPick(LocationPick pick) {
    Alive alive(&page_);
    if (pick.liveMinutes) {
        // Asked again because the chat may have stopped offering live sharing while the sheet was
        // open.
        const QString peer = livePeer();
        if (peer.isEmpty()) co_return;
        api::BizApi* biz = &page_.im().biz();
        const int minutes = *pick.liveMinutes;
        auto inviting = liveCall(&page_, page_.im().live(),
                                 [biz, peer, minutes] { return liveChatInviteCall(biz, peer, minutes); });
        co_await std::move(inviting);
        co_return;
    }
    if (!pick.place) co_return;
    const Place& place = *pick.place;
    try {
        auto creating = page_.im().client().messageManager().createLocationMessage(
            rich::locationDescription(place.name, place.address), place.longitude, place.latitude);
        imsdk::ImMessage m = co_await std::move(creating);
        if (!alive) co_return;
        auto sending = page_.send(std::move(m));
        co_await std::move(sending);
    } catch (const ViewClosed&) {
        // Passed on so the handler below does not report a closed view as a failed send.
        throw;
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive) common::toast(&page_, i18n::t("app.chat.chatPage.cannotSend", {{"err", err}}));
    }
}

QCoro::Task<> openLocationSheet(QWidget* parent, const QString& conversationID) {
    // Returning after the first match means the list of screens is not walked further once the
    // await has suspended. Without an open screen for the conversation, nothing happens.
    for (const auto& screen : chat::frame::ChatFrame::openScreens())
        if (screen && screen->who().cid == conversationID)
            if (LiveChat* live = LiveChat::of(screen)) {
                auto attaching = live->attachLocation();
                co_await std::move(attaching);
                co_return;
            }
    (void)parent;
}

bool LiveChat::rowAction(const QString&, const chat::RowHit& hit) {
    if (hit.action != "liveOp" && hit.action != "liveOpen") return false;
    runCardAction(hit);
    return true;
}

}  // namespace fenk::ui::location

#include "moc_live_chat.cpp"
