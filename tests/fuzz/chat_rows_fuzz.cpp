// Message records as a peer or the server can write them (texts, quotes,
// forwarded-from, cards, places, files, bot payloads, notices) through what
// the chat does with them: the row painter's layout, painting, hit testing
// and selection, and the desktop notice's text. Input: one JSON record or a
// list of them.
#include "im/pipeline/notify_rules.h"
#include "imsdk/im_types.h"
#include "ui/chat/row_painter.h"
#include "ui/chat/rows/bubble_row_painter.h"
#include "util/json_bounded.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <cstdlib>

using namespace fenk;

namespace {

void drive(const imsdk::ImMessage& m, const ui::chat::RowState& state, int width) {
    static const ui::chat::rows::BubbleRowPainter painter;
    const auto layout = painter.layout(m, state, width);
    if (!layout) return;
    const int height = std::clamp(layout->height(), 1, 2000);
    static QImage canvas(600, 2000, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&canvas);
        layout->paint(p, QRect(0, 0, width, height), state);
        const QString text = layout->selectableText();
        if (!text.isEmpty()) layout->paintTextSelection(p, QRect(0, 0, width, height), 0, int(text.size()));
    }
    for (const QPoint at : {QPoint(10, 10), QPoint(width / 2, height / 2), QPoint(width - 20, height - 5)}) {
        (void)layout->hitTest(at);
        (void)layout->textCursorAt(at, true);
    }
}

void readMessage(const Json& record, const std::optional<Json>& conversation) {
    const imsdk::ImMessage m(record);
    ui::chat::RowState theirs;
    theirs.me = QStringLiteral("alice");
    theirs.group = true;
    theirs.showSender = true;
    theirs.dayLabel = QStringLiteral("Today");
    theirs.reactions = {{QStringLiteral("👍"), 3}};
    drive(m, theirs, 420);
    ui::chat::RowState mine;
    mine.mine = true;
    mine.me = QStringLiteral("alice");
    mine.delivery = ui::chat::Delivery::failed;
    mine.failReason = QStringLiteral("x");
    drive(m, mine, 200);
    (void)notify_rules::notificationFor(m, conversation, false, false, QStringLiteral("alice"), false,
                                        std::nullopt);
    (void)notify_rules::notificationFor(m, conversation, true, true, std::nullopt, true,
                                        QStringLiteral("si_alice_bob"));
}

}  // namespace

// Qt's font engines and the text shaping libraries under them keep their
// caches for the life of the process; not the fuzzed code's to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6Gui\nleak:libharfbuzz\nleak:libfreetype\nleak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::optional<Json> parsed =
        parseJsonBounded(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    if (parsed->is_array()) {
        int n = 0;
        for (const Json& item : *parsed) {
            if (++n > 16) break;
            readMessage(item, std::nullopt);
        }
    } else {
        readMessage(*parsed, std::nullopt);
        // The record also as a conversation's latest message and record.
        readMessage(imsdk::ImConversation(*parsed).latestMsg().json(), *parsed);
    }
    return 0;
}
