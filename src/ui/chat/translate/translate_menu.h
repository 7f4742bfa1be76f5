#pragma once

namespace fenk::ui::chat::translate {

// Offers "translate" / "hide translation" in the message menu through the
// chat's translation state; safe to call more than once.
void installTranslateMenu();

}  // namespace fenk::ui::chat::translate
