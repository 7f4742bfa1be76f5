// Cutting bot markup into display blocks and styled runs.
#include "api/records/bot_payload.h"

#include <algorithm>
#include <set>

namespace fenk::bot {

// Blocks come out in text order and never overlap. The text between them becomes plain blocks, and
// without block entities the whole non-empty text is one.
QList<BotBlock> blocksOf(const QString& text, const QList<BotEntity>& entities) {
    QList<BotEntity> blockEntities;
    for (const BotEntity& e : entities)
        if (e.type == "pre" || e.type == "blockquote" || e.type == "expandable_blockquote")
            blockEntities << e;
    // Stable, so of two entities with the same offset the one listed first is kept.
    std::stable_sort(blockEntities.begin(), blockEntities.end(),
                     [](const BotEntity& a, const BotEntity& b) { return a.offset < b.offset; });
    QList<BotBlock> kept;
    for (const BotEntity& e : blockEntities) {
        // The sum is taken in 64 bits because offset plus length could overflow an int.
        const int start = snap(text, e.offset), end = snap(text, qint64(e.offset) + e.length);
        if (start >= end || (!kept.isEmpty() && start < kept.last().end)) continue;
        const BotBlockKind kind = e.type == "pre"          ? BotBlockKind::pre
                                  : e.type == "blockquote" ? BotBlockKind::quote
                                                           : BotBlockKind::expandableQuote;
        kept << BotBlock{kind, start, end, kind == BotBlockKind::pre ? e.language : QString()};
    }
    QList<BotBlock> out;
    // Drops one line break on each side that touches a block, as the block already breaks the
    // line. In "hi\ncode\nbye" with a pre at 3 to 7, the gaps are "hi" and "bye".
    auto gap = [&](int from, int to, bool afterBlock, bool beforeBlock) {
        if (afterBlock && from < to && text.at(from) == '\n') ++from;
        if (beforeBlock && from < to && text.at(to - 1) == '\n') --to;
        if (from < to) out << BotBlock{BotBlockKind::text, from, to, {}};
    };
    int cursor = 0;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        gap(cursor, kept[i].start, i > 0, true);
        out << kept[i];
        cursor = kept[i].end;
    }
    gap(cursor, int(text.size()), !kept.isEmpty(), false);
    return out;
}

QList<BotRun> runsOf(const QString& text, const QList<BotEntity>& entities, int start, int end) {
    if (start >= end) return {};
    struct Span {
        int s, e;
        QString style, url;
        bool link;
    };
    static const QStringList kInline{"bold",    "italic", "underline", "strikethrough",
                                     "spoiler", "code",   "text_link", "pre"};
    QList<Span> spans;
    for (const BotEntity& en : entities) {
        if (!kInline.contains(en.type)) continue;
        const int s = snap(text, en.offset), e = snap(text, qint64(en.offset) + en.length);
        if (s >= e || !(start < e && s < end)) continue;
        spans << Span{s, e, en.type == "pre" ? QStringLiteral("code") : en.type, en.url,
                      en.type == "text_link"};
    }
    // Cuts the range wherever a span begins or ends, so styles are constant inside a piece. Bold 0
    // to 6 and italic 4 to 10 over 0 to 10 give the cuts 0, 4, 6, 10. The early return for start
    // >= end guarantees two bounds, which the loop's std::next needs.
    std::set<int> bounds{start, end};
    for (const Span& sp : spans) {
        bounds.insert(std::clamp(sp.s, start, end));
        bounds.insert(std::clamp(sp.e, start, end));
    }
    QList<BotRun> runs;
    for (auto it = bounds.begin(), next = std::next(it); next != bounds.end(); ++it, ++next) {
        const int a = *it, b = *next;
        QStringList styles, links;
        for (const Span& sp : spans) {
            if (!(sp.s <= a && sp.e >= b)) continue;
            if (sp.link) {
                if (sp.url.isEmpty()) continue;
                links << sp.url;
                if (!styles.contains("text_link")) styles << "text_link";
            } else if (!styles.contains(sp.style)) {
                styles << sp.style;
            }
        }
        // Where links overlap, the one listed last wins.
        const QString url = links.isEmpty() ? QString() : links.last();
        const QString piece = text.mid(a, b - a);
        // Joins a piece to the previous run when link and styles agree. Styles hold no duplicates,
        // so equal size plus containment means equal sets, whatever their order.
        if (!runs.isEmpty() && runs.last().url == url &&
            runs.last().styles.size() == styles.size() &&
            std::all_of(styles.begin(), styles.end(),
                        [&](const QString& s) { return runs.last().styles.contains(s); })) {
            runs.last().text += piece;
        } else {
            runs << BotRun{piece, styles, url};
        }
    }
    return runs;
}

}  // namespace fenk::bot
