/*
 * Builds random documents, and random changes that fit them, from a generator passed in by the
 * caller. Every choice draws from that one generator, so the same seed, size and order of calls
 * repeat the same case. A change is made for one particular document: its valid cut positions are
 * listed first, then the change walks forward over them. Lengths and positions are UTF-16 code
 * units throughout. Two checks at the end tell whether a result is still a well-formed document.
 */
#pragma once
// Random documents and changes for property tests. Changes cut the document
// only between code points, as an editor does; texts mix ASCII, CJK, accents,
// emoji (surrogate pairs) and line breaks; attributes include null removals.
#include "notes/delta/delta.h"

#include <random>
#include <vector>

namespace fenk::notes::gen {

using Rng = std::mt19937;

// Gives 0 to n - 1, so n must be at least 1.
inline int pick(Rng& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

inline QString randomText(Rng& rng, int maxPieces) {
    // The table has nine entries, the same number as in the pick below; change both together.
    static const char16_t* pieces[] = {u"a", u"b", u"xy", u" ", u"\n", u"中", u"é", u"\U0001F600", u"\U0001F44D"};
    QString out;
    const int n = 1 + pick(rng, std::max(1, maxPieces));
    for (int i = 0; i < n; ++i) out += QString::fromUtf16(pieces[pick(rng, 9)]);
    return out;
}

inline Json randomAttributes(Rng& rng, bool allowNull) {
    Json a = Json::object();
    if (pick(rng, 3) == 0) a["bold"] = (allowNull && pick(rng, 3) == 0) ? Json() : Json(true);
    if (pick(rng, 4) == 0) a["italic"] = (allowNull && pick(rng, 3) == 0) ? Json() : Json(true);
    if (pick(rng, 5) == 0) a["color"] = pick(rng, 2) ? "#E53935" : "#1E88E5";
    if (pick(rng, 6) == 0) a["header"] = 1 + pick(rng, 3);
    // A null value stands for no attributes, so an empty object is not passed on.
    return a.empty() ? Json() : a;
}

inline Json randomEmbed(Rng& rng) {
    switch (pick(rng, 3)) {
    case 0: return {{"image", "http://127.0.0.1/p" + std::to_string(pick(rng, 9)) + ".png"}};
    case 1: return {{"divider", true}};
    // The row of three cells also keeps this an array: in a JSON initializer, a list made up only
    // of string-led pairs would become an object.
    default: return {{"table", {{"rows", {{"a", ""}, {"", "b", "c"}}}}}};
    }
}

inline Delta randomDocument(Rng& rng, int size) {
    Delta doc;
    const int n = pick(rng, size + 1);
    for (int i = 0; i < n; ++i) {
        if (pick(rng, 6) == 0) doc.insertEmbed(randomEmbed(rng), randomAttributes(rng, false));
        else doc.insert(randomText(rng, 4), randomAttributes(rng, false));
    }
    // The closing line break means that even size 0 gives a document of one unit.
    doc.insert(QStringLiteral("\n"));
    return doc;
}

// Positions of the document that do not split a surrogate pair.
inline std::vector<qint64> codePointStarts(const Delta& doc) {
    std::vector<qint64> out;
    qint64 at = 0;
    for (const DeltaOp& op : doc.ops()) {
        if (op.isEmbed()) {
            out.push_back(at++);
            continue;
        }
        // The position also advances over low surrogates, though they are not listed. For an emoji
        // followed by "a" the text gives 0 and 2.
        for (qsizetype i = 0; i < op.text.size(); ++i, ++at)
            if (!op.text.at(i).isLowSurrogate()) out.push_back(at);
    }
    out.push_back(at);  // the end
    return out;
}

inline Delta randomChange(Rng& rng, const Delta& doc, int size) {
    const std::vector<qint64> starts = codePointStarts(doc);
    size_t at = 0;  // index into starts
    Delta change;
    const int steps = 1 + pick(rng, size + 1);
    // Stops when no code point is left, so left is at least 1 and the pick below has a valid
    // range.
    for (int i = 0; i < steps && at + 1 < starts.size(); ++i) {
        const size_t left = starts.size() - 1 - at;
        const size_t k = 1 + size_t(pick(rng, int(std::min<size_t>(left, 6))));
        // One to six code points turned into code units: two emoji make a span of 4.
        const qint64 span = starts[at + k] - starts[at];
        switch (pick(rng, 4)) {
        // An insert uses up none of the document, so this case leaves at where it is.
        case 0:
            if (pick(rng, 5) == 0) change.insertEmbed(randomEmbed(rng), randomAttributes(rng, false));
            else change.insert(randomText(rng, 3), randomAttributes(rng, false));
            break;
        case 1: change.remove(span); at += k; break;
        case 2: change.retain(span, randomAttributes(rng, true)); at += k; break;
        default: change.retain(span); at += k; break;
        }
    }
    if (pick(rng, 3) == 0) change.insert(randomText(rng, 2));
    // Dropping a trailing plain retain can leave an empty change, so callers must cope with one.
    return change.chop();
}

// True when a text has a surrogate without its partner.
inline bool hasLoneSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return true;
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

inline bool documentIntact(const Delta& doc) {
    // A document consists of inserts alone; a retain or delete left in it means that a change ran
    // past the end.
    for (const DeltaOp& op : doc.ops())
        if (!op.isInsert() || hasLoneSurrogate(op.text)) return false;
    return true;
}

}  // namespace fenk::notes::gen
