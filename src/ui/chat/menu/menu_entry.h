#pragma once
// One entry of a message or person menu, as the chat builds it and the
// menu overlay shows it. The icon is a short text glyph drawn at the row's
// start; the label is already translated.
#include <QString>

#include <vector>

namespace fenk::ui::chat::menu {

struct MenuEntry {
    QString key{};
    QString icon{};
    QString label{};
    bool danger = false;
};

struct ArrangedMenu {
    std::vector<MenuEntry> main{};
    std::vector<MenuEntry> more{};
    bool hasMorePage = false;
};

}  // namespace fenk::ui::chat::menu
