// The composer's tools that add to a message rather than its text (attach,
// paste, drop, screenshot, voice, stickers), and how voice notes and
// stickers become messages.
#include "ui/chat/attach/chat_attach.h"
#include "ui/article/article_flow.h"
#include "ui/chat/bot/bot_extras.h"
#include "ui/chat/chat_page.h"

#include "im/kinds/sticker_suggest.h"
#include "services/stickers.h"
#include "im/session/im.h"
#include "media/media_rules.h"
#include "media/sent_paths.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"

#include <QFileInfo>

namespace fenk::ui::chat::attach {

// Each handler starts its coroutine through launch() on the page or calls the shared paste and
// drop methods directly. Handlers capture this, so they must not be called after the chat is gone.
void ChatAttach::fillComposer(ComposerArgs& a) {
    a.onAttach = [this](QString kind) { launch(&page_, _attachKind(std::move(kind))); };
    a.onArticle = [this] { launch(&page_, article::writeArticle(&page_)); };
    a.onPasteImage = [this](QByteArray png) { _pasteImage(png); };
    a.onDropFiles = [this](QStringList paths) { _onDrop(paths); };
    a.onScreenshot = [this] { launch(&page_, _screenshot()); };
    a.onVoice = [this](VoiceNote note) { launch(&page_, _sendVoice(std::move(note))); };
    // Outside chats that take stickers these three fields keep what the caller put there.
    if (sticker_suggest::stickerChat(botui::isBotChat(page_), page_.who().isGroup(),
                                     page_.who().peer)) {
        a.onSticker = [this](Sticker s) { launch(&page_, _sendSticker(std::move(s))); };
        a.recentStickers = Preferences::I().getString(QStringLiteral("stickerRecent"));
        a.mascot = stickers::validMascot(Preferences::I().getString(QStringLiteral("stickerMascot")));
    }
}

// The size is checked before any message is created; a note that is too big only shows the reason.
QCoro::Task<> ChatAttach::_sendVoice(VoiceNote note) {
    if (const auto tooBig = media::checkSize("voice", QFileInfo(note.path).size())) {
        page_.say(*tooBig);
        co_return;
    }
    Alive alive(&page_);
    auto create = page_.im().client().messageManager().createSoundMessageFromFullPath(note.path.toStdString(), note.seconds);
    imsdk::ImMessage m = co_await std::move(create);
    if (!alive) co_return;
    // Recorded before sending, while m still holds its id: send() takes the message by move. The
    // id links the message to the local recording.
    media::noteSentPath(QString::fromStdString(m.clientMsgID()), note.path);
    auto sending = page_.send(std::move(m));
    co_await std::move(sending);
}

// A sticker travels as a text message whose text comes from its id, with the sticker itself added
// to the message's ex field.
QCoro::Task<> ChatAttach::_sendSticker(Sticker sticker) {
    if (page_.notReady()) co_return;
    Alive alive(&page_);
    auto create = page_.im().client().messageManager().createTextMessage(stickers::stickerText(sticker.id).toStdString());
    imsdk::ImMessage m = co_await std::move(create);
    if (!alive) co_return;
    // Whatever ex already holds is passed along for merging; an empty string becomes nullopt,
    // meaning nothing to merge with.
    const std::string ex = m.ex();
    m.setEx(stickers::exWithSticker(ex.empty() ? std::nullopt : std::optional(ex), sticker));
    const QString recent = Preferences::I().getString(QStringLiteral("stickerRecent"));
    // Written before the refresh, because fillComposer reads the recent list from this same
    // preference. It is also before the send, so the sticker counts as recent whatever the
    // outcome.
    Preferences::I().setString(QStringLiteral("stickerRecent"), stickers::pushRecent(recent, sticker));
    page_.refreshComposer();
    auto sending = page_.send(std::move(m));
    co_await std::move(sending);
}

}  // namespace fenk::ui::chat::attach
