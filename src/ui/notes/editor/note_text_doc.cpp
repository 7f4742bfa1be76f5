/*
 * Turns a Delta into the content of a QTextDocument and back, with one document position for each
 * Delta position. applyChange checks a change's length and hands it to Applier, which edits
 * through cursors and then redraws the lines whose attributes changed; loadDocument uses the same
 * path to fill an empty document. The JSON kept on character and block formats is the record, and
 * charFormatFor and blockFormatFor derive the looks from it, so a format has to be rebuilt from
 * its JSON when attributes change. readRange collects that JSON again, and diffDocuments compares
 * two such readings to find the edit between them. Line directions are kept apart from this, as a
 * display mark on the blocks.
 */
#include "ui/notes/editor/note_text_doc.h"

#include "notes/delta/delta_algebra.h"
#include "util/json_safe.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace fenk::ui::notes {

namespace {

using fenk::notes::DeltaOp;
namespace jsafe = fenk::jsafe;

QString jsonText(const Json& value) { return QString::fromStdString(value.dump()); }

// Takes exactly six hex digits after the hash: "#3e63dd" passes, while "#fff" and "red" do not and
// leave the default looks.
bool noteColour(const std::string& text) {
    static const QRegularExpression re(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return re.match(QString::fromStdString(text)).hasMatch();
}

bool noteWebLink(const std::string& text) {
    const QString url = QString::fromStdString(text);
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Attributes merged with a change's: a null value removes the key.
Json mergedAttrs(const Json& base, const Json& change) {
    // A base that is not an object counts as empty. {"bold": true} changed by {"bold": null,
    // "italic": true} gives {"italic": true}; when no key is left the result is null, the form
    // used for "no attributes".
    Json out = base.is_object() ? base : Json::object();
    for (auto it = change.begin(); it != change.end(); ++it) {
        if (it.value().is_null()) out.erase(it.key());
        else out[it.key()] = it.value();
    }
    return out.empty() ? Json() : out;
}

// Out-of-range levels are clamped: 7 is drawn as 3, and a negative or missing level as 0, which
// means no heading.
int headerLevel(const Json& lineAttrs) {
    const auto level = jsafe::asInteger(jsafe::member(lineAttrs, "header"));
    return level ? int(std::clamp<std::int64_t>(*level, 0, 3)) : 0;
}

// Only these two line attributes alter the characters' own formats. Lists and quotes change just
// the block's margin, so they need no restyling of the text.
bool styledLine(const Json& lineAttrs) {
    return headerLevel(lineAttrs) > 0 || jsafe::flag(lineAttrs, "code-block");
}

// Attributes on an embed are stored for reading back but give it no looks. The object type is what
// tells readers of the format to look for the embed's JSON.
QTextCharFormat embedFormat(const Json& embed, const Json& attrs) {
    QTextCharFormat f;
    f.setObjectType(kEmbedObjectType);
    f.setProperty(kEmbedProperty, jsonText(embed));
    if (attrs.is_object() && !attrs.empty()) f.setProperty(kAttrsProperty, jsonText(attrs));
    return f;
}

// Walks the ops of a change with a cursor over the document.
class Applier {
public:
    explicit Applier(QTextDocument& doc) : doc_(doc), cursor_(&doc) {}

    // pos counts in the document as already changed: retains and inserts move it on, a delete
    // leaves it, since the text after the gap slides down to it. Retain 2, delete 3, insert "ab"
    // removes [2, 5), inserts at 2 and ends at 4.
    void run(const Delta& change) {
        cursor_.beginEditBlock();
        qint64 pos = 0;
        for (const DeltaOp& op : change.ops()) {
            if (op.isRetain()) {
                if (!op.attributes.is_null()) format(pos, op.count, op.attributes);
                pos += op.count;
            } else if (op.isDelete()) {
                remove(pos, op.count);
            } else {
                pos = insert(pos, op);
            }
        }
        // Restyling waits until all ops are done, as a later op may still change the line's
        // attributes or move text into it. It stays inside the edit block, so the change and its
        // looks form one edit.
        for (const QTextCursor& c : touched_) {
            const QTextBlock block = doc_.findBlock(c.position());
            if (block.isValid()) restyleBlock(doc_, block);
        }
        cursor_.endEditBlock();
    }

private:
    // Keeps a cursor rather than a number because Qt moves cursors along with later edits, while a
    // stored position would go stale.
    void touch(qint64 pos) {
        QTextCursor c(&doc_);
        c.setPosition(int(pos));
        touched_.push_back(c);
    }

    // One change serves both kinds of attributes: characters in the range take it as inline
    // attributes, and a separator in the range passes it to its block. In "ab\ncd\n", position 1
    // with count 2 formats "b" and then the first line itself.
    void format(qint64 pos, qint64 count, const Json& change) {
        qint64 at = pos;
        const qint64 end = pos + count;
        while (at < end) {
            const QTextBlock block = doc_.findBlock(int(at));
            // A block's length includes its separator, so this is the separator's position: "ab"
            // starting at 0 has length 3 and its break at 2.
            const qint64 sep = block.position() + block.length() - 1;
            const Json line = attrsOf(block.blockFormat());
            // Characters of this block inside the range: read first, then changed
            // (changing a format invalidates the fragment iterator).
            std::vector<std::pair<std::pair<qint64, qint64>, QTextCharFormat>> runs;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment frag = it.fragment();
                const qint64 a = std::max<qint64>(at, frag.position());
                const qint64 b = std::min<qint64>(end, frag.position() + frag.length());
                if (a >= b) continue;
                const QTextCharFormat old = frag.charFormat();
                // An embed needs its own format rebuilt, as charFormatFor would drop the object
                // type and the embed's JSON. The parse is told not to throw; bad text gives a
                // discarded value instead.
                QTextCharFormat next = old.objectType() == kEmbedObjectType
                                           ? embedFormat(Json::parse(old.property(kEmbedProperty).toString().toStdString(),
                                                                     nullptr, false),
                                                         mergedAttrs(attrsOf(old), change))
                                           : charFormatFor(mergedAttrs(attrsOf(old), change), line);
                runs.push_back({{a, b}, next});
            }
            for (const auto& [range, next] : runs) {
                QTextCursor c(&doc_);
                c.setPosition(int(range.first));
                c.setPosition(int(range.second), QTextCursor::KeepAnchor);
                c.setCharFormat(next);
            }
            // The runs above were styled with the line's old attributes. Touching the line has
            // them styled again once its new block format, such as a heading, is in place.
            if (sep < end && sep >= at) {
                QTextCursor c(&doc_);
                c.setPosition(int(sep));
                c.setBlockFormat(blockFormatFor(mergedAttrs(line, change)));
                touch(sep);
            }
            at = sep + 1;
        }
    }

    void remove(qint64 pos, qint64 count) {
        if (pos > 0 && pos + count >= doc_.characterCount()) {
            // Qt keeps its last line break: remove the break before the range instead (a
            // document ends with one, so that is a break too) and give the last line the
            // looks of the break that stays.
            const QTextBlockFormat kept = doc_.findBlock(int(pos - 1)).blockFormat();
            // Shifting the range back by one keeps its end on a valid position. In "ab\ncd\n" (6
            // positions), removing [3, 6) becomes removing [2, 5), which leaves "ab\n" with the
            // first line's looks.
            cursor_.setPosition(int(pos - 1));
            cursor_.setPosition(int(pos - 1 + count), QTextCursor::KeepAnchor);
            cursor_.removeSelectedText();
            cursor_.setBlockFormat(kept);
            touch(pos - 1);
            return;
        }
        // The line break that survives a join is the last one's: its block's looks stay.
        const QTextBlock last = doc_.findBlock(int(pos + count));
        // In "ab\ncd\n", deleting position 2 joins two blocks into "abcd", whose remaining break
        // belonged to "cd". The format is copied before the removal because that block is gone
        // afterwards, and the joined line is touched since "ab" still has the looks of its old
        // line.
        const QTextBlock first = doc_.findBlock(int(pos));
        const bool joins = last.isValid() && first.isValid() && last.blockNumber() != first.blockNumber();
        const QTextBlockFormat kept = last.blockFormat();
        cursor_.setPosition(int(pos));
        cursor_.setPosition(int(pos + count), QTextCursor::KeepAnchor);
        cursor_.removeSelectedText();
        if (joins) {
            cursor_.setBlockFormat(kept);
            touch(pos);
        }
    }

    // Returns the position just after the inserted content, from which run() goes on. The op's
    // attributes go on its text as inline attributes and on its line breaks as line attributes.
    qint64 insert(qint64 pos, const DeltaOp& op) {
        cursor_.setPosition(int(pos));
        const Json line = attrsOf(cursor_.block().blockFormat());
        if (op.isEmbed()) {
            cursor_.insertText(QString(QChar::ObjectReplacementCharacter), embedFormat(op.embed, op.attributes));
            return pos + 1;
        }
        // Text is styled for the line the insert starts in. That also suits text after an inserted
        // break, since the second half keeps the old block format; the half before the break is
        // restyled below if its line's looks require it.
        const QTextCharFormat format = charFormatFor(op.attributes, line);
        const QString& text = op.text;
        qsizetype from = 0;
        while (from <= text.size()) {
            const qsizetype nl = text.indexOf(QLatin1Char('\n'), from);
            const qsizetype stop = nl < 0 ? text.size() : nl;
            if (stop > from) {
                cursor_.insertText(text.mid(from, stop - from), format);
                pos += stop - from;
            }
            if (nl < 0) break;
            // The new break ends the first half; the old one (and its looks) goes with the second.
            const QTextBlockFormat old = cursor_.blockFormat();
            // Inserting "x\ny" between "ab" and "cd" gives "abx", ended by the new break and so
            // taking the op's line attributes, and "ycd", which keeps the old line's. The cursor
            // is then in the second half, ready for the next piece.
            cursor_.insertBlock(old, format);
            const QTextBlock first = cursor_.block().previous();
            QTextCursor(first).setBlockFormat(blockFormatFor(op.attributes));
            if (styledLine(op.attributes) || styledLine(line)) restyleBlock(doc_, first);
            if (styledLine(attrsOf(old)) != styledLine(line)) touch(pos + 1);
            ++pos;
            from = nl + 1;
        }
        return pos;
    }

    QTextDocument& doc_;
    QTextCursor cursor_;
    std::vector<QTextCursor> touched_;
};

// Walks a document's inserts piece by piece: one character of text, or one embed.
struct PieceReader {
    // Held by reference: the Delta that owns the ops must outlive the reader. Copies of a reader
    // share the ops but move separately, so commonRun can advance its own without disturbing the
    // caller's.
    const std::vector<DeltaOp>& ops;
    size_t index = 0;
    qint64 offset = 0;  // within ops[index]

    bool atEnd() const { return index >= ops.size(); }
    const DeltaOp& op() const { return ops[index]; }
    qint64 left() const { return op().length() - offset; }
    // Steps over op borders and stops at the end. With ops "abc" and "de", skipping 4 from the
    // start leaves index 1, offset 1.
    void skip(qint64 n) {
        while (n > 0 && !atEnd()) {
            const qint64 step = std::min(n, left());
            offset += step;
            n -= step;
            if (offset >= op().length()) {
                ++index;
                offset = 0;
            }
        }
    }
};

// How many leading positions two readers share (same text, embeds and attributes).
qint64 commonRun(PieceReader a, PieceReader b, qint64 limit) {
    qint64 n = 0;
    while (n < limit && !a.atEnd() && !b.atEnd()) {
        const DeltaOp& x = a.op();
        const DeltaOp& y = b.op();
        if (x.isEmbed() != y.isEmbed() || !fenk::notes::sameAttributes(x.attributes, y.attributes)) break;
        if (x.isEmbed()) {
            if (x.embed != y.embed) break;
            a.skip(1), b.skip(1), ++n;
            continue;
        }
        qint64 k = 0;
        // The longest stretch that stays within both current ops and the limit, so the two sides
        // may be split into ops differently. A mismatch inside it ends the run; otherwise the
        // readers move on to the next stretch.
        const qint64 most = std::min({a.left(), b.left(), limit - n});
        while (k < most && x.text.at(a.offset + k) == y.text.at(b.offset + k)) ++k;
        n += k;
        if (k < most) break;
        a.skip(k), b.skip(k);
    }
    return n;
}

// Lets commonRun, which only reads forwards, measure a shared ending. Text is turned round by
// UTF-16 unit, which swaps the halves of surrogate pairs, so the result is fit for counting
// matches but not for use as content.
Delta reversed(const Delta& d) {
    Delta out;
    for (auto it = d.ops().rbegin(); it != d.ops().rend(); ++it) {
        DeltaOp op = *it;
        if (!op.isEmbed()) std::reverse(op.text.begin(), op.text.end());
        out.push(std::move(op));
    }
    return out;
}

// The counterpart of mergedAttrs: keys that are gone become null, which a merge reads as removal.
// From {"bold": true} to {"italic": true} it gives {"bold": null, "italic": true}. No difference
// gives null, which Applier passes over without formatting.
Json attrDiff(const Json& before, const Json& after) {
    Json out = Json::object();
    if (after.is_object())
        for (auto it = after.begin(); it != after.end(); ++it)
            if (jsafe::member(before, it.key()) != it.value()) out[it.key()] = it.value();
    if (before.is_object())
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!after.is_object() || !after.contains(it.key())) out[it.key()] = nullptr;
    return out.empty() ? Json() : out;
}

// Compares text and embeds but not attributes, however the ops are split. Equal lengths are
// checked first, so neither side can have content left over when the loop ends.
bool sameContent(const Delta& a, const Delta& b) {
    if (a.length() != b.length()) return false;
    PieceReader x{a.ops()}, y{b.ops()};
    while (!x.atEnd() && !y.atEnd()) {
        if (x.op().isEmbed() != y.op().isEmbed()) return false;
        if (x.op().isEmbed()) {
            if (x.op().embed != y.op().embed) return false;
            x.skip(1), y.skip(1);
            continue;
        }
        const qint64 step = std::min(x.left(), y.left());
        if (QStringView(x.op().text).mid(x.offset, step) != QStringView(y.op().text).mid(y.offset, step)) return false;
        x.skip(step), y.skip(step);
    }
    return true;
}

// True when a cut just after pos would split a surrogate pair, such as an emoji. An embed, a
// negative position or an empty slice gives false.
bool isHighSurrogateAt(const Delta& doc, qint64 pos) {
    if (pos < 0) return false;
    const Delta one = fenk::notes::slice(doc, pos, pos + 1);
    return !one.empty() && !one.ops()[0].isEmbed() && one.ops()[0].text.at(0).isHighSurrogate();
}

}  // namespace

// Unparsable text, a non-object and an empty object all come back as null, so callers have one
// form of "no attributes" to deal with.
Json attrsOf(const QTextFormat& format) {
    if (!format.hasProperty(kAttrsProperty)) return {};
    Json attrs = Json::parse(format.property(kAttrsProperty).toString().toStdString(), nullptr, false);
    return attrs.is_object() && !attrs.empty() ? attrs : Json();
}

QTextCharFormat charFormatFor(const Json& attrs, const Json& lineAttrs) {
    QTextCharFormat f;
    // The whole object is stored, including keys that have no looks here; a value refused below,
    // such as a malformed colour, is still read back unchanged.
    if (attrs.is_object() && !attrs.empty()) f.setProperty(kAttrsProperty, jsonText(attrs));
    const int level = headerLevel(lineAttrs);
    if (jsafe::flag(attrs, "bold") || level > 0) f.setFontWeight(QFont::Bold);
    if (jsafe::flag(attrs, "italic")) f.setFontItalic(true);
    if (jsafe::flag(attrs, "underline")) f.setFontUnderline(true);
    if (jsafe::flag(attrs, "strike")) f.setFontStrikeOut(true);
    // Steps above the normal size: heading 1 gets 3, heading 2 gets 2 and heading 3 gets 1.
    if (level > 0) f.setProperty(QTextFormat::FontSizeAdjustment, 4 - level);
    if (jsafe::flag(attrs, "code") || jsafe::flag(lineAttrs, "code-block")) {
        f.setFontFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        // Only inline code is shaded here, as a code block's shade comes from its block format. A
        // valid "background" attribute is set later and so replaces this shade.
        if (jsafe::flag(attrs, "code")) f.setBackground(QColor(0x80, 0x80, 0x80, 0x30));
    }
    const std::string colour = jsafe::text(attrs, "color");
    if (noteColour(colour)) f.setForeground(QColor(QString::fromStdString(colour)));
    const std::string background = jsafe::text(attrs, "background");
    if (noteColour(background)) f.setBackground(QColor(QString::fromStdString(background)));
    const std::string link = jsafe::text(attrs, "link");
    if (!link.empty()) {
        f.setFontUnderline(true);
        if (!noteColour(colour)) f.setForeground(QColor(0x3e, 0x63, 0xdd));
        // Other links are drawn like links but get no anchor or address on the format; their text
        // remains in the stored attributes.
        if (noteWebLink(link)) {
            f.setAnchor(true);
            f.setAnchorHref(QString::fromStdString(link));
        }
    }
    return f;
}

QTextBlockFormat blockFormatFor(const Json& lineAttrs) {
    QTextBlockFormat f;
    if (lineAttrs.is_object() && !lineAttrs.empty()) f.setProperty(kAttrsProperty, jsonText(lineAttrs));
    // The indents add up: a list line inside a quote starts at 26 + 14 = 40.
    qreal indent = 0;
    if (!jsafe::text(lineAttrs, "list").empty()) indent += 26;
    if (jsafe::flag(lineAttrs, "blockquote")) indent += 14;
    if (indent > 0) f.setLeftMargin(indent);
    if (headerLevel(lineAttrs) > 0) f.setTopMargin(6);
    if (jsafe::flag(lineAttrs, "code-block")) f.setBackground(QColor(0x80, 0x80, 0x80, 0x22));
    return f;
}

// The block must already hold its new format, as the line attributes are read from it. Each run
// keeps its inline attributes and only has its looks worked out again.
void restyleBlock(QTextDocument& doc, const QTextBlock& block) {
    const Json line = attrsOf(block.blockFormat());
    std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const QTextCharFormat old = frag.charFormat();
        // charFormatFor would turn an embed into plain text by dropping its object type and JSON;
        // line attributes do not affect an embed's format anyway.
        if (old.objectType() == kEmbedObjectType) continue;
        runs.push_back({{frag.position(), frag.position() + frag.length()}, charFormatFor(attrsOf(old), line)});
    }
    for (const auto& [range, next] : runs) {
        QTextCursor c(&doc);
        c.setPosition(range.first);
        c.setPosition(range.second, QTextCursor::KeepAnchor);
        c.setCharFormat(next);
    }
}

Qt::LayoutDirection lineDirection(const QTextBlock& block) {
    // As Qt reads it: the first letter whose class is L, R or AL decides.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QString text = it.fragment().text();
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            char32_t ucs4 = text.at(i).unicode();
            // Letters outside the basic plane take two UTF-16 units and have to be joined before
            // their direction can be looked up. Digits, spaces and punctuation decide nothing, so
            // "12" followed by a Hebrew word reads right to left.
            if (QChar::isHighSurrogate(ucs4) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                ucs4 = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            }
            switch (QChar::direction(ucs4)) {
            case QChar::DirL: return Qt::LeftToRight;
            case QChar::DirR:
            case QChar::DirAL: return Qt::RightToLeft;
            default: break;
            }
        }
    }
    return Qt::LeftToRight;
}

namespace {

// Marks the lines touching [from, to] whose direction no longer matches their text.
void markLineDirections(QTextDocument& doc, int from, int to) {
    QTextBlock block = doc.findBlock(std::max(0, from));
    // When to lies past the last position there is no valid last block, and the walk simply runs
    // to the end of the document.
    const QTextBlock last = doc.findBlock(std::max(from, to));
    for (; block.isValid(); block = block.next()) {
        // Left to right is the document's default: only right-to-left lines carry a mark.
        const bool rtl = lineDirection(block) == Qt::RightToLeft;
        QTextBlockFormat format = block.blockFormat();
        // A format is written only where the mark is wrong, so lines that are already right cause
        // no further document change. An explicit left-to-right property is cleared too, leaving
        // that line to the default.
        if (rtl != (format.layoutDirection() == Qt::RightToLeft) ||
            (!rtl && format.hasProperty(QTextFormat::LayoutDirection))) {
            if (rtl) format.setLayoutDirection(Qt::RightToLeft);
            else format.clearProperty(QTextFormat::LayoutDirection);
            QTextCursor(block).setBlockFormat(format);
        }
        if (block == last) break;
    }
}

}  // namespace

void followLineDirections(QTextDocument& doc) {
    QTextOption option = doc.defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    doc.setDefaultTextOption(option);
    // Marks the lines already present; the connection below handles later edits. It is bound to
    // the document, so it ends along with the document the handler refers to.
    markLineDirections(doc, 0, doc.characterCount());
    // Qt reports a change before it lays the document out again, and folds
    // formats set while it reports into that same layout.
    QObject::connect(&doc, &QTextDocument::contentsChange, &doc,
                     [&doc](int pos, int, int added) { markLineDirections(doc, pos, pos + added); });
}

void loadDocument(QTextDocument& doc, const Delta& content) {
    doc.clear();
    Delta body = content;
    Json lastLine;
    if (!content.empty()) {
        // The document's final line break is the one the empty document already has.
        const qint64 len = content.length();
        const Delta tail = fenk::notes::slice(content, len - 1, len);
        if (!tail.empty() && !tail.ops()[0].isEmbed() && tail.ops()[0].text == QLatin1String("\n")) {
            lastLine = tail.ops()[0].attributes;
            body = fenk::notes::slice(content, 0, len - 1);
        }
    }
    QTextCursor c(&doc);
    // Set before the text goes in: each inserted break passes the existing block format on to the
    // second half, so these looks end up on the last line. For a lone "Hi\n" with header 1, the
    // block becomes a heading first and "Hi" is then inserted in heading style.
    c.setBlockFormat(blockFormatFor(lastLine));
    applyChange(doc, body);
    restyleBlock(doc, doc.lastBlock());
}

// Text pieces are cut to the range and each separator inside it becomes a "\n" with its line's
// attributes. For "ab\ncd\n", [1, 4) gives "b", "\n" and "c". An end past the document is cut
// back, and an empty range gives an empty Delta.
Delta readRange(const QTextDocument& doc, qint64 start, qint64 end) {
    Delta out;
    end = std::min<qint64>(end, doc.characterCount());
    if (start >= end) return out;
    for (QTextBlock block = doc.findBlock(int(start)); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const qint64 a = std::max<qint64>(start, frag.position());
            const qint64 b = std::min<qint64>(end, frag.position() + frag.length());
            if (a >= b) continue;
            const QTextCharFormat format = frag.charFormat();
            const Json attrs = attrsOf(format);
            if (format.objectType() == kEmbedObjectType) {
                Json embed = Json::parse(format.property(kEmbedProperty).toString().toStdString(), nullptr, false);
                // An embed that cannot be read still has to fill its one position, or all
                // positions after it would shift; a divider stands in for it.
                if (!embed.is_object() || embed.size() != 1) embed = Json{{"divider", true}};
                // Neighbouring embeds with equal formats can share one fragment, so an embed is
                // written for each character.
                for (qint64 i = a; i < b; ++i) out.insertEmbed(embed, attrs);
            } else {
                out.insert(frag.text().mid(int(a - frag.position()), int(b - a)), attrs);
            }
        }
        const qint64 sep = block.position() + block.length() - 1;
        if (sep >= start && sep < end) out.insert(QStringLiteral("\n"), attrsOf(block.blockFormat()));
    }
    return out;
}

Delta readDocument(const QTextDocument& doc) { return readRange(doc, 0, doc.characterCount()); }

bool applyChange(QTextDocument& doc, const Delta& change) {
    // Checked before the first edit so that a change that is too long leaves the document
    // untouched. The count includes the final separator, which a change may therefore format.
    if (change.baseLength() > doc.characterCount()) return false;
    if (change.empty()) return true;
    Applier(doc).run(change);
    return true;
}

// Trims the shared start and end and describes only the middle. From "abcd\n" to "abxd\n" the
// start is 2 and the end is 2, so the change is retain 2, delete 1, insert "x".
Delta diffDocuments(const Delta& before, const Delta& after) {
    const qint64 lenB = before.length(), lenA = after.length();
    qint64 pre = commonRun(PieceReader{before.ops()}, PieceReader{after.ops()}, std::min(lenB, lenA));
    // If the texts part between the halves of a surrogate pair, the first half is given back to
    // the middle so the pair is replaced whole.
    if (pre > 0 && isHighSurrogateAt(before, pre - 1)) --pre;
    const Delta rb = reversed(fenk::notes::slice(before, pre, lenB));
    const Delta ra = reversed(fenk::notes::slice(after, pre, lenA));
    // Subtracting pre keeps start and end from overlapping: from "aa\n" to "aaa\n" the start takes
    // 2, leaving at most 1 for the end, and one "a" is inserted. The loop after this shortens the
    // end if it would begin inside a surrogate pair.
    qint64 suf = commonRun(PieceReader{rb.ops()}, PieceReader{ra.ops()}, std::min(lenB, lenA) - pre);
    while (suf > 0 && isHighSurrogateAt(before, lenB - suf - 1)) --suf;
    const Delta midB = fenk::notes::slice(before, pre, lenB - suf);
    const Delta midA = fenk::notes::slice(after, pre, lenA - suf);
    Delta change;
    change.retain(pre);
    if (sameContent(midB, midA)) {
        // Same text, other attributes: a format change.
        PieceReader x{midB.ops()}, y{midA.ops()};
        while (!x.atEnd() && !y.atEnd()) {
            // Each step stays within one op on both sides, so a single attribute difference holds
            // for the whole of it.
            const qint64 step = std::min(x.left(), y.left());
            change.retain(step, attrDiff(x.op().attributes, y.op().attributes));
            x.skip(step), y.skip(step);
        }
    } else {
        change.remove(midB.length());
        for (const DeltaOp& op : midA.ops()) change.push(op);
    }
    change.chop();
    return change;
}

}  // namespace fenk::ui::notes
