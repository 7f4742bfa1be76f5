#pragma once
// The pages that the Me tab opens but that other features build: each is a
// factory of a new page, filled in at start-up by the feature that owns it.
// An empty factory makes the Me tab open an honest placeholder page titled
// with the row's title, so every row stays reachable.
#include <functional>

class QWidget;

namespace fenk::ui::settings {

struct SettingsPages {
    using Factory = std::function<QWidget*()>;
    static SettingsPages& I();

    Factory notify;    // notification settings
    Factory privacy;   // privacy settings
    Factory lang;      // language and translation
    Factory chat;      // chat settings (message menu, shortcuts, nudge inside it)
    Factory usSettings;  // the Us space's pairs, history and lock
    Factory posts;     // the user's own album of posts
    Factory notebook;  // notes
    Factory vault;     // encrypted media
    // Run each time a Me tab starts (translation settings and the preview
    // preference are refreshed by their owners).
    std::function<void()> meTabStarted;
    // The square tab's saved notes shown in the saved-items page (null: none).
    std::function<QWidget*(QWidget* parent)> savedNotes;
};

}  // namespace fenk::ui::settings
