// Voice notes and stickers from the composer: what the chat hands it and
// how each becomes a message.
#include "ui/chat/chat_page.h"

#include "im/kinds/sticker_suggest.h"
#include "im/kinds/stickers.h"
#include "im/session/im.h"
#include "media/media_rules.h"
#include "media/sent_paths.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"

#include <QFileInfo>

namespace fenk::ui::chat {

void ChatPage::attachComposerArgs(ComposerArgs& a) {
    a.onVoice = [this](VoiceNote note) { launch(this, _sendVoice(std::move(note))); };
    if (sticker_suggest::stickerChat(_bot, isGroup(), peer())) {
        a.onSticker = [this](Sticker s) { launch(this, _sendSticker(std::move(s))); };
        a.recentStickers = Preferences::I().getString(QStringLiteral("stickerRecent"));
        a.mascot = stickers::validMascot(Preferences::I().getString(QStringLiteral("stickerMascot")));
    }
}

QCoro::Task<> ChatPage::_sendVoice(VoiceNote note) {
    if (const auto tooBig = media::checkSize("voice", QFileInfo(note.path).size())) {
        _say(*tooBig);
        co_return;
    }
    Alive alive(this);
    auto create = _im.client().messageManager().createSoundMessageFromFullPath(note.path.toStdString(), note.seconds);
    ImMessage m = co_await std::move(create);
    if (!alive) co_return;
    media::noteSentPath(QString::fromStdString(m.clientMsgID()), note.path);
    auto sending = _send(std::move(m));
    co_await std::move(sending);
}

QCoro::Task<> ChatPage::_sendSticker(Sticker sticker) {
    if (_notReady()) co_return;
    Alive alive(this);
    auto create = _im.client().messageManager().createTextMessage(stickers::stickerText(sticker.id).toStdString());
    ImMessage m = co_await std::move(create);
    if (!alive) co_return;
    const std::string ex = m.ex();
    m.setEx(stickers::exWithSticker(ex.empty() ? std::nullopt : std::optional(ex), sticker));
    const QString recent = Preferences::I().getString(QStringLiteral("stickerRecent"));
    Preferences::I().setString(QStringLiteral("stickerRecent"), stickers::pushRecent(recent, sticker));
    refreshComposer();
    auto sending = _send(std::move(m));
    co_await std::move(sending);
}

}  // namespace fenk::ui::chat
