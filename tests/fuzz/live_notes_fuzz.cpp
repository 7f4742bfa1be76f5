// The live notes channel over outside bytes: the event framing (the input
// cut at a point it chooses must give the same events as whole), each event
// read, the deltas of op events and stored bodies through the algebra, and
// the tables of stored bodies within their bounds.
#include "notes/delta/delta_algebra.h"
#include "notes/delta/delta_json.h"
#include "notes/delta/note_document.h"
#include "notes/live/live_events.h"
#include "notes/live/sse_parser.h"

#include <cstdint>
#include <cstdlib>

using namespace fenk::notes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype cut = text.isEmpty() ? 0 : data[0] % (text.size() + 1);
    SseParser whole, split;
    const QStringList a = whole.add(text);
    QStringList b = split.add(text.left(cut));
    b += split.add(text.mid(cut));
    if (a != b) std::abort();
    QStringList events = a;
    events.append(text);
    // A stored body from anyone: reading it, its tables included, stays
    // within a small multiple of its size.
    const Delta stored = documentFromStoredText(text);
    (void)documentPlainText(stored);
    (void)embedsProblem(stored);
    for (const DeltaOp& op : stored.ops()) {
        if (!op.isEmbed()) continue;
        qsizetype cells = 0;
        for (const QStringList& row : tableRows(op.embed.value("table", fenk::Json()))) cells += row.size();
        if (cells > kMaxTableCells) std::abort();
    }
    for (const QString& event : events) {
        const auto parsed = parseLiveEvent(event);
        if (!parsed) continue;
        (void)liveEventJson(*parsed).dump();
        if (const auto* op = std::get_if<LiveOp>(&*parsed)) {
            const Delta doc = documentFromStoredText(event);
            const Delta& d = op->delta;
            (void)transform(d, d, true);
            (void)compose(d, d);
            (void)transformPosition(d, 3);
            if (auto changed = applyChange(doc, d)) (void)invert(d, doc);
            (void)splitsSurrogatePair(doc, d);
            (void)documentPlainText(doc);
        }
    }
    return 0;
}
