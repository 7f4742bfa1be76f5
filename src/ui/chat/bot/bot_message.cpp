// A bot message in a row: its payload drawn as bot content only when the
// sender is known as a bot; anyone else's payload draws as its plain text.
#include "ui/chat/bot/bot_message.h"

#include "ui/chat/bot/bot_blocks.h"
#include "ui/chat/bot/bot_view_states.h"
#include "ui/chat/rows/row_media.h"

#include "api/records/bot_payload.h"
#include "imsdk/im_types.h"

namespace fenk::ui::chat::botui {
namespace {

bool botSenderOf(const rows::BlockEnv& env) {
    if (env.own || !env.media) return false;
    const QString sender = QString::fromStdString(env.message.sendID());
    return env.media->botStates().isBot(sender, env.key).value_or(false);
}

}  // namespace

std::unique_ptr<rows::ContentBlock> makeBotMessageContent(const rows::BlockEnv& env) {
    const auto payload = bot::botPayloadOf(env.message.json());
    const int gap = rows::tailGap(env.state.edited, env.state.pinned);
    if (!payload) return rows::makeLinkText(QString(), env.maxWidth, gap);
    if (!botSenderOf(env)) return rows::makeLinkText(payload->text, env.maxWidth, gap);
    return makeBotContent(*payload, env.key, &env.media->botStates(), env.maxWidth, gap);
}

std::unique_ptr<BotKeyboardBlock> makeBotMessageKeyboard(const rows::BlockEnv& env, int maxWidth) {
    const auto payload = bot::botPayloadOf(env.message.json());
    if (!payload || payload->keyboard.isEmpty() || !botSenderOf(env)) return nullptr;
    return std::make_unique<BotKeyboardBlock>(payload->keyboard, env.key, &env.media->botStates(), maxWidth);
}

}  // namespace fenk::ui::chat::botui
