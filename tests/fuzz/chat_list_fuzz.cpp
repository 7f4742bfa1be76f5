// Conversation records as the IM core hands them (the latest message inside is
// a peer's, as text or record) through the conversation list: the row's
// derived content, the painted row, and the desktop notice for that latest
// message. Input: one JSON record or a list of them.
#include "im/pipeline/notify_rules.h"
#include "imsdk/im_types.h"
#include "ui/chats/chat_list_view.h"
#include "ui/chats/chat_rules.h"
#include "util/json_bounded.h"

#include <QApplication>
#include <QImage>

#include <cstdint>

using namespace fenk;

namespace {

ui::chats::ChatListView* listView() {
    static ui::chats::ChatListView* view = [] {
        auto* v = new ui::chats::ChatListView;
        v->resize(380, 400);
        chats_tab::RowContext context;
        context.me = QStringLiteral("alice");
        context.nowMs = 1765700000000;
        v->setContext(context);
        return v;
    }();
    return view;
}

}  // namespace

// Qt's font engines and the text shaping libraries under them keep their
// caches for the life of the process; not the fuzzed code's to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6Gui\nleak:libharfbuzz\nleak:libfreetype\nleak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::optional<Json> parsed =
        parseJsonBounded(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    std::vector<imsdk::ImConversation> convs;
    if (parsed->is_array()) {
        for (const Json& item : *parsed)
            if (convs.size() < 8) convs.emplace_back(item);
    } else {
        convs.emplace_back(*parsed);
    }
    chats_tab::RowContext context;
    context.me = QStringLiteral("alice");
    context.nowMs = 1765700000000;
    std::vector<const imsdk::ImConversation*> rows;
    for (const auto& c : convs) {
        (void)chats_tab::rowOf(c, context);
        (void)notify_rules::notificationFor(c.latestMsg(), c.json(), false, false, QStringLiteral("alice"),
                                            false, std::nullopt);
        rows.push_back(&c);
    }
    ui::chats::ChatListView* view = listView();
    view->setConversations(rows);
    view->invalidateRows();
    static QImage canvas(380, 400, QImage::Format_ARGB32_Premultiplied);
    view->render(&canvas);
    view->setConversations({});
    return 0;
}
