/*
 * Holds the fixed emoji table and hands out a reference to it. A local helper splits each
 * space-separated list into a category, and the order of the calls is the order of the categories.
 */
#include "ui/composer/emoji/emoji_table.h"

namespace fenk::ui::emoji_table {

const std::vector<EmojiCategory>& categories() {
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference; C++ guarantees that concurrent first calls build it once.
    static const std::vector<EmojiCategory> table = [] {
        std::vector<EmojiCategory> out;
        auto add = [&out](const char* key, const char* list) {
            // Splitting at spaces, not per character, keeps an emoji with its variation selector,
            // such as ✌️, as one entry. SkipEmptyParts means a doubled space adds no blank entry.
            out.push_back({QString::fromLatin1(key), QString::fromUtf8(list).split(QLatin1Char(' '), Qt::SkipEmptyParts)});
        };
        add("components.emojiData.smileys",
            "😀 😁 😂 😃 😄 😅 😆 😇 😈 😉 😊 😋 😌 😍 😎 😏 😐 😑 😒 😓 😔 😕 😖 😗 😘 😙 😚 😛 😜 😝 😞 😟 😠 😡 😢 😣 😤 😥 😦 😧 😨 😩 😪 😫 😬 😭 😮 😯 😰 😱 😲 😳 😴 😵 😶 😷 🙁 🙂 🙃 🙄 🤐 🤑 🤒 🤓 🤔 🤕 🤖 🤗 🤠 🤡 🤢 🤣 🤤 🤥 🤧 🤨 🤩 🤪 🤫 🤬 🤭 🤮 🤯 🥰 🥱 🥳 🥴 🥵 🥶 🥺 🧐 ☺️ ☹️ 😸 😹 😺 😻 😼 😽 😾 😿 🙀 👻 👽");
        add("components.emojiData.gestures",
            "👊 👋 👌 👍 👎 👏 👐 👆 👇 👈 👉 ✋ ✌️ ☝️ ✊ ✍️ 🖐️ 🖕 🖖 🤘 🤙 🤚 🤛 🤜 🤝 🤞 🤟 🤲 🤳 💪 🙌 🙏 💅 👂 👃 👀 👁 👅 👄 🦵 🦶 🧠");
        add("components.emojiData.mood",
            "❤️ 🧡 💛 💚 💙 💜 🖤 🤍 🤎 💔 ❣️ 💕 💞 💓 💗 💖 💘 💝 💟 💯 💢 💥 💫 💦 💨 💬 💭 💤 💋 💌 💍 💐 🌹 🥀 🌺 🌸 🌼 🌻 ✨");
        add("components.emojiData.animals",
            "🐀 🐁 🐂 🐃 🐄 🐅 🐆 🐇 🐈 🐉 🐊 🐋 🐌 🐍 🐎 🐏 🐐 🐑 🐒 🐓 🐔 🐕 🐖 🐗 🐘 🐙 🐚 🐛 🐜 🐝 🐞 🐟 🐠 🐡 🐢 🐣 🐤 🐥 🐦 🐧 🐨 🐩 🐪 🐫 🐬 🐭");
        add("components.emojiData.food",
            "🍅 🍆 🍇 🍈 🍉 🍊 🍋 🍌 🍍 🍎 🍏 🍐 🍑 🍒 🍓 🍔 🍕 🍖 🍗 🍘 🍙 🍚 🍛 🍜 🍝 🍞 🍟 🍠 🍡 🍢 🍣 🍤 🍥 🍦 🍧 🍨 🍩 🍪 🍫 🍬");
        add("components.emojiData.activities",
            "🎠 🎡 🎢 🎣 🎤 🎥 🎦 🎧 🎨 🎩 🎪 🎫 🎬 🎭 🎮 🎯 🎰 🎱 🎲 🎳 🎴 🎵 🎶 🎷 🎸 🎹 🎺 🎻 🎼 🎽 🎾 🎿 🏀 🏁 🏂 🏃 🏄");
        add("components.emojiData.objects",
            "💻 💼 💽 💾 💿 📀 📁 📂 📃 📄 📅 📆 📇 📈 📉 📊 📋 📌 📍 📎 📏 📐 📑 📒 📓 📔 📕 📖 📗 📘 📙 📚 📛 📜 📝 📞 📟 📠");
        add("components.emojiData.symbols",
            "🔀 🔁 🔂 🔃 🔄 🔅 🔆 🔇 🔈 🔉 🔊 🔋 🔌 🔍 🔎 🔏 🔐 🔑 🔒 🔓 🔔 🔕 🔖 🔗 🔘 🔙 🔚 🔛 🔜 🔝 🔞 🔟 🔠 🔡 🔢 🔣 🔤 🔥 🔦 🔧 🔨 🔩 🔪 🔫 🔬 🔭 🔮 🔯");
        return out;
    }();
    return table;
}

}  // namespace fenk::ui::emoji_table
