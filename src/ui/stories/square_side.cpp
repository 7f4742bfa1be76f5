/*
 * Sends a story into a chat as a custom message and builds the two sources a viewer can read
 * square stories from. Sharing runs in a fixed order: pick the chat, wait until the client is
 * ready, create the message from sharePayload(), send it, then report in a toast. The sources are
 * bundles of callbacks that differ in what they return for a person.
 */
#include "ui/stories/square_side.h"

#include "feed/story_requests.h"
#include "im/pipeline/send_setup.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/pickers/pickers.h"
#include "ui/widgets/common.h"

#include <QPointer>
#include <QWidget>

namespace fenk::ui::stories {

using namespace fenk::stories;

StoryReply sharePayload(const Story& story) {
    StoryReply r;
    r.story = story.id;
    r.thumb = story.media.preview();
    r.kind = story.media.type;
    r.owner = story.owner;
    r.share = true;
    return r;
}

QCoro::Task<> shareStory(QWidget* context, Story story) {
    QPointer<QWidget> alive(context);
    pickers::ConversationPick options;
    options.title = i18n::t(QStringLiteral("square.share"));
    auto picking = pickers::pickConversation(context, Im::I(), std::move(options));
    const std::optional<imsdk::ImConversation> picked = co_await std::move(picking);
    // Nothing was picked, or the widget that would show the toast is gone: end without a message.
    if (!picked || !alive) co_return;
    try {
        auto ready = Im::I().untilReady();
        co_await std::move(ready);
        const StoryReply payload = sharePayload(story);
        auto creating = Im::I().client().messageManager().createCustomMessage(payload.toData(), std::string(),
                                                                               payload.summary().toStdString());
        imsdk::ImMessage message = co_await std::move(creating);
        auto sending = send::sendToConversation(*picked, std::move(message));
        const bool ok = co_await std::move(sending);
        // The widget is tested only now, so closing it after the pick does not stop the send, just
        // the toast.
        if (!alive) co_return;
        common::toast(context, ok ? i18n::t(QStringLiteral("story.sentTo"),
                                            {{"name", QString::fromStdString(picked->showName())}})
                                  : i18n::t(QStringLiteral("story.sendFailed")));
    } catch (const std::exception& e) {
        if (alive) common::toast(context, common::errText(e));
    }
}

SquareSource squareUserSource() {
    SquareSource source;
    source.person = [](QString user) { return requests::squareUser(Im::I().biz(), std::move(user)); };
    source.morePeople = []() -> QCoro::Task<QList<StoryGroup>> { co_return QList<StoryGroup>{}; };
    source.noProfile = [](const QString&) { return false; };
    return source;
}

SquareSource singleStorySource(const Story& story) {
    SquareSource source;
    // Holds its own copy of the story, so the source does not depend on the caller's reference;
    // whichever user is asked for, the answer is that story.
    source.person = [story](QString) -> QCoro::Task<QList<Story>> { co_return QList<Story>{story}; };
    source.morePeople = []() -> QCoro::Task<QList<StoryGroup>> { co_return QList<StoryGroup>{}; };
    source.noProfile = [](const QString&) { return true; };
    return source;
}

}  // namespace fenk::ui::stories
