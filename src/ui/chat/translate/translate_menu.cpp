/*
 * Fills two hooks of the shared message menu with functions that look up the translation feature
 * of the page they are given.
 */
#include "ui/chat/translate/translate_menu.h"

#include "im/pipeline/translator.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/chat/translate/chat_translation.h"

namespace fenk::ui::chat::translate {

void installTranslateMenu() {
    menu::ChatMenuExtras& extras = menu::chatMenuExtras();
    // The translate hook doubles as the mark that installation was done.
    if (extras.translate) return;
    // Nothing means no menu entry; false covers loading and failed translations as well as missing
    // ones.
    extras.translationState = [](ChatPage& page, const ImMessage& m) -> std::optional<bool> {
        const ChatTranslation* tr = page.feature<ChatTranslation>();
        if (!tr || !tr->_canTranslate(m)) return std::nullopt;
        const auto shown = tr->_trOf(m);
        return shown && shown->state == TrState::done;
    };
    extras.translate = [](ChatPage& page, ImMessage m, bool show) -> QCoro::Task<> {
        ChatTranslation* tr = page.feature<ChatTranslation>();
        if (!tr) co_return;
        if (!show) {
            tr->hide(m);
            co_return;
        }
        auto translating = tr->_translate(std::move(m));
        co_await std::move(translating);
    };
}

}  // namespace fenk::ui::chat::translate
