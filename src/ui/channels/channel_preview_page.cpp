/*
 * Looks up a channel by user name and shows it with its recent posts and one button. load() fills
 * the state and rebuild() throws the body away and builds it again from that state: spinner, retry
 * button, "not found" or the preview. The button goes through press(), which opens the chat
 * directly or runs subscribe() first. Both coroutines can outlast the page, so they check their
 * Alive guard after waiting and before they touch a member.
 */
#include "ui/channels/channel_preview_page.h"

#include "api/biz_api.h"
#include "im/kinds/im_message_rules.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/primary_button.h"
#include "ui/channels/channel_post_rows.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/list_page.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/page_scroll.h"
#include "ui/nav/nav.h"
#include "ui/theme/theme.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fenk::ui::channel_ui {

using i18n::t;

namespace {

QLabel* previewLabel(const QString& text, qreal size, int weight, const char* name, const char* role = nullptr) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setFont(uiFont(size, weight));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    if (role) label->setProperty("role", role);
    return label;
}

}  // namespace

// Returns a reference to one static function shared by all pages, so assigning to it changes the
// wait for each of them. While it is empty, subscribe() skips that wait.
std::function<QCoro::Task<>(QString channelID)>& ChannelPreviewPage::waitJoinedHook() {
    static std::function<QCoro::Task<>(QString)> hook;
    return hook;
}

ChannelPreviewPage::ChannelPreviewPage(QString username, QWidget* parent)
    : Page(t("channels.channel"), "grouped", parent), username_(std::move(username)) {
    setObjectName("channelPreviewPage");
    rebuild();
    launch(this, load());
}

QCoro::Task<> ChannelPreviewPage::load() {
    // Clearing both flags first makes rebuild() show the spinner, also when the retry button
    // starts a second load.
    loaded_ = failed_ = false;
    rebuild();
    Alive alive(this);
    try {
        api::BizApi& biz = chats::im().biz();
        auto finding = biz.channelByName(username_);
        std::optional<fenk::channels::ChannelCard> card = co_await std::move(finding);
        QList<imsdk::ImMessage> posts;
        // A failed post request is caught in here and costs only the posts. A failed lookup
        // reaches the outer catch and shows the retry button, while a lookup that finds nothing
        // leaves card_ empty and shows "not found".
        if (alive && card) {
            try {
                auto previewing = biz.channelPreview(username_);
                posts = co_await std::move(previewing);
            } catch (...) {
                posts.clear();  // shown without posts
            }
        }
        if (!alive) co_return;
        card_ = std::move(card);
        // The posts are shown in the reverse of the order they arrived in: A, B, C becomes C, B,
        // A.
        std::reverse(posts.begin(), posts.end());
        posts_ = std::move(posts);
    } catch (...) {
        if (!alive) co_return;
        failed_ = true;
    }
    loaded_ = true;
    rebuild();
}

void ChannelPreviewPage::press() {
    if (busy_ || !card_) return;
    if (card_->subscribed) {
        launch(this, nav::openChat(this, {}, card_->id));
        return;
    }
    launch(this, subscribe());
}

QCoro::Task<> ChannelPreviewPage::subscribe() {
    // Checked again here because subscribe() is public and can be called without press().
    if (busy_ || !card_) co_return;
    // Copied, since card_ goes away with the page and the id is needed after each wait.
    const QString id = card_->id;
    busy_ = true;
    if (button_) button_->setBusy(true);
    Alive alive(this);
    try {
        Im& im = chats::im();
        auto subscribing = im.biz().subscribeChannel(id);
        co_await std::move(subscribing);
        auto ready = im.untilReady();
        co_await std::move(ready);
        // Opening comes last: the subscribe call has returned, the IM session is ready and the
        // hook, if set, has finished. If the page was closed meanwhile, the subscription stands
        // but no chat is opened.
        if (auto& wait = waitJoinedHook()) {
            auto waiting = wait(id);
            co_await std::move(waiting);
        }
        if (alive) {
            auto opening = nav::openChat(this, {}, id);
            co_await std::move(opening);
        }
    } catch (...) {
        if (alive)
            common::toast(this, t("channels.subscribeFailed", {{"err", common::errText(std::current_exception())}}));
    }
    if (!alive) co_return;
    // Reached after success and failure alike, so the button can be pressed again if the page is
    // still there.
    busy_ = false;
    if (button_) button_->setBusy(false);
}

void ChannelPreviewPage::rebuild() {
    // Cleared before the widgets go, because the spinner, retry and "not found" bodies have no
    // button and subscribe() tests this pointer.
    button_ = nullptr;
    while (QLayoutItem* item = bodyLayout()->takeAt(0)) {
        // The retry button's click leads straight into this function, so the widget may still be
        // sending its signal and must not be deleted at once. The layout item belongs to the
        // caller after takeAt() and is deleted here.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (!loaded_) {
        auto* spinner = new contacts::LoadingSpinner;
        spinner->setObjectName("loading");
        bodyLayout()->addWidget(spinner, 1, Qt::AlignCenter);
        return;
    }
    if (failed_) {
        auto* retry = new QPushButton(t("common.retry"));
        retry->setObjectName("retry");
        retry->setProperty("variant", "plain");
        connect(retry, &QPushButton::clicked, this, [this] { launch(this, load()); });
        bodyLayout()->addWidget(retry, 1, Qt::AlignCenter);
        return;
    }
    if (!card_) {
        bodyLayout()->addWidget(previewLabel(t("channels.notFound"), 15, 400, "notFound", "muted"), 1, Qt::AlignCenter);
        return;
    }
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 20, 0, 12);
    col->setSpacing(4);
    col->addWidget(new Avatar(card_->id, card_->name,
                              card_->faceURL.isEmpty() ? std::nullopt : std::optional(card_->faceURL), 88),
                   0, Qt::AlignHCenter);
    col->addSpacing(10);
    col->addWidget(previewLabel(card_->name, 21, 600, "channelName"));
    if (!card_->username.isEmpty()) col->addWidget(previewLabel("@" + card_->username, 14, 400, "username", "accent"));
    col->addWidget(previewLabel(t("channels.subscribers", {{"n", card_->members}}), 14, 400, "subscribers", "muted"));
    if (!card_->intro.isEmpty()) {
        auto* intro = previewLabel(card_->intro, 14.5, 400, "intro");
        intro->setContentsMargins(24, 10, 24, 0);
        col->addWidget(intro);
    }
    col->addSpacing(12);
    if (!posts_.isEmpty()) {
        auto* header = new SectionHeader(t("channels.recentPosts"));
        header->setObjectName("recentPosts");
        header->setContentsMargins(16, 0, 16, 0);
        col->addWidget(header);
        // With nobody signed in the id is an empty string, which the post card treats as no user.
        col->addWidget(channelPostList(posts_, chats::im().userID.get().value_or(QString())), 1);
    }
    col->addStretch(1);
    // Only the content scrolls; the bar with the button is added to the body after it and stays at
    // the bottom.
    bodyLayout()->addWidget(pageScroll(content), 1);

    auto* bar = new QWidget;
    auto* barCol = new QVBoxLayout(bar);
    barCol->setContentsMargins(16, 8, 16, 12);
    button_ = new auth::PrimaryButton(t(card_->subscribed ? "channels.open" : "channels.subscribe"));
    button_->setObjectName("subscribe");
    button_->setMinimumHeight(48);
    // A rebuild during a running subscription makes a new button, which has to take over the busy
    // state.
    button_->setBusy(busy_);
    connect(button_, &QPushButton::clicked, this, [this] { press(); });
    barCol->addWidget(button_);
    bodyLayout()->addWidget(bar);
}

}  // namespace fenk::ui::channel_ui
