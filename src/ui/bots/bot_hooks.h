#pragma once
// What the bot screens need from areas built later.
#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace fenk::ui::bots {

struct BotHooks {
    // Picks a picture (at most 640 x 640, JPEG quality 85) and uploads it as
    // a moment file; its URL, or nothing when cancelled. Unset: the bot's
    // picture can only be reset to the default.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> pickAndUploadPicture;
};

BotHooks& botHooks();

}  // namespace fenk::ui::bots
