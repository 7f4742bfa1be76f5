#pragma once
// What the settings pages reach in subsystems that are built elsewhere or
// later; start-up fills what exists. An empty hook leaves its row inert or
// hides it, as each field says.
#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace fenk::ui::settings {

struct SettingsHooks {
    // The call service's global ringtone: its label (row value) and its
    // picker (completes when closed). Empty: the row shows no value and does nothing.
    std::function<QString()> ringtoneLabel;
    std::function<QCoro::Task<>(QWidget* context)> openRingtone;
    // Pages the privacy page opens; an empty one leaves its row inert.
    std::function<QWidget*()> groupInvitesPage;
    std::function<QWidget*()> blacklistPage;
    std::function<QWidget*()> squareBlocksPage;
    std::function<QWidget*()> momentsSettingsPage;
    // The square state: nothing until known, else whether the square is on.
    std::function<std::optional<bool>()> squareEnabled;
};

SettingsHooks& settingsHooks();

// The feed analytics' personalised flag (true until loaded); the privacy
// page reads and sets it.
bool& feedPersonalizedFlag();

}  // namespace fenk::ui::settings
