#pragma once
// The emoji of the panel: eight categories in a fixed order, each a label
// key and its emoji.
#include <QString>
#include <QStringList>

#include <vector>

namespace fenk::ui::emoji_table {

struct EmojiCategory {
    QString labelKey;
    QStringList emoji;
};
const std::vector<EmojiCategory>& categories();

}  // namespace fenk::ui::emoji_table
