/*
 * Turns the bytes of a language pack into an index of UTF-8 spans and answers lookups from it.
 * Reading goes from the fastest road to the most general: flatTextsOf, then a SAX pass over flat
 * objects, then a full document tree. Each road ends in Pack::indexed, which takes the buffers and
 * the spans into them, merges repeated keys and fills byKey_ for binary search. Texts stay bytes
 * until find, keys or patterns makes a QString. The server-text patterns are compiled from the
 * entries on the first call to patterns and kept in the pack.
 */
#include "services/i18n_pack.h"

#include "util/json_bounded.h"

#include <algorithm>
#include <numeric>

namespace fenk::i18n::detail {

namespace {

// The general reader's road for a flat object of texts, in key order. A
// document tree of ordered objects looks every key up linearly while it is
// built, which made reading a pack of a few thousand texts quadratic.
class FlatTextReader : public nlohmann::json_sax<Json> {
public:
    std::vector<std::pair<std::string, std::string>> texts;
    // Returning false from a callback ends the parse, so this flag and failed tell fromAnyJson why
    // it ended: flat is false for valid input of another shape, failed is true for broken JSON.
    bool flat = true;  // only strings at the top: anything else takes the slow path

    bool null() override { return other(); }
    bool boolean(bool) override { return other(); }
    bool number_integer(number_integer_t) override { return other(); }
    bool number_unsigned(number_unsigned_t) override { return other(); }
    bool number_float(number_float_t, const string_t&) override { return other(); }
    bool binary(binary_t&) override { return other(); }
    bool string(string_t& value) override {
        // At depth 0 the whole document is a bare string, which is no pack.
        if (depth_ != 1) return other();
        // The parser reports a key just before its value, so key_ holds this text's key; it is
        // moved out here and filled again by the next key().
        texts.emplace_back(std::move(key_), std::move(value));
        return true;
    }
    bool start_object(std::size_t) override {
        // A second object is refused, so depth_ goes from 0 to 1 once and end_object has no need
        // to lower it.
        if (depth_ != 0) return other();
        ++depth_;
        return true;
    }
    bool key(string_t& value) override {
        key_ = std::move(value);
        return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return other(); }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        failed = true;
        return false;
    }
    bool failed = false;

private:
    bool other() {
        flat = false;
        return false;  // stop: the tree reader handles this pack
    }
    int depth_ = 0;
    std::string key_;
};

// Keys and texts copied into one buffer, in the order given.
class TextsBuffer {
public:
    void add(const std::string& key, const std::string& text) { entries_.push_back({span(key), span(text)}); }
    std::vector<QByteArray> chunks() const { return {bytes_}; }
    std::vector<FlatText>& entries() { return entries_; }

private:
    TextSpan span(const std::string& s) {
        // The offset is taken before the append. Adding key "a" and text "xy" to an empty buffer
        // gives the spans {0, 1} and {1, 2}, both in chunk 0, the single buffer chunks() returns.
        const TextSpan at{quint32(bytes_.size()), quint32(s.size()), 0};
        bytes_.append(s.data(), qsizetype(s.size()));
        return at;
    }
    QByteArray bytes_;
    std::vector<FlatText> entries_;
};

// A pack with values of other kinds: those become their JSON text.
std::optional<TextsBuffer> treeTextsOf(const QByteArray& bytes) {
    const Json j = parseJsonOrDiscarded(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!j.is_object()) return std::nullopt;
    TextsBuffer texts;
    // For {"a": 1, "b": null} the texts become "1" and "null"; strings are taken as they are,
    // since dump() would add quotes and escapes.
    for (auto it = j.begin(); it != j.end(); ++it)
        texts.add(it.key(), it->is_string() ? it->get_ref<const std::string&>() : it->dump());
    return texts;
}

}  // namespace

std::optional<Pack> Pack::fromJson(const QByteArray& bytes) {
    // Nearly every pack is a flat object of texts: read at start-up, so in one pass.
    if (auto flat = flatTextsOf(bytes))
        return indexed({std::move(flat->source), std::move(flat->unescaped)}, std::move(flat->texts));
    return fromAnyJson(bytes);
}

std::optional<Pack> Pack::fromAnyJson(const QByteArray& bytes) {
    if (bytes.size() > kMaxPackBytes) return std::nullopt;
    FlatTextReader reader;
    // False both for broken JSON and when a callback stopped the parse; the reader's flags tell
    // the two apart below.
    const bool whole = Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader);
    if (whole && reader.flat && !reader.failed) {
        TextsBuffer texts;
        for (const auto& [key, text] : reader.texts) texts.add(key, text);
        return indexed(texts.chunks(), std::move(texts.entries()));
    }
    // Broken JSON ends here; a second parse by the tree reader is only for a pack that was not
    // flat.
    if (reader.failed) return std::nullopt;
    auto texts = treeTextsOf(bytes);
    if (!texts) return std::nullopt;
    return indexed(texts->chunks(), std::move(texts->entries()));
}

// Takes over the buffers and spans and gives a pack in which each key occurs once. byKey_ holds
// positions in entries_, so entries_ keeps the order read while lookups use the sorted order.
Pack Pack::indexed(std::vector<QByteArray> chunks, std::vector<FlatText> entries) {
    Pack p;
    p.chunks_ = std::move(chunks);
    // Reads through p.chunks_, so the chunks must be moved into p first. It also needs entries to
    // be in their original places, which ends with the compaction below.
    const auto keyOf = [&p, &entries](quint32 i) { return p.bytesOf(entries[i].key); };
    // The packs we build are written in key order, each key once: their order
    // is the index. Any other pack is sorted.
    quint32 next = 1;
    while (next < entries.size() && keyOf(next - 1) < keyOf(next)) ++next;
    // Holds for packs of no or one entry too, as next starts at 1.
    if (next >= entries.size()) {
        p.byKey_.resize(entries.size());
        std::iota(p.byKey_.begin(), p.byKey_.end(), 0);
        p.entries_ = std::move(entries);
        return p;
    }
    std::vector<quint32> sorted(entries.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    // Stable, so equal keys stay in the order read; the run handling below relies on that to find
    // the first and the last of them.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&keyOf](quint32 a, quint32 b) { return keyOf(a) < keyOf(b); });
    // A run of one key, in the order read: the first keeps its place, the last gives the text.
    std::vector<bool> repeated(entries.size(), false);
    // Keys b, a, b with texts 1, 2, 3 sort to the positions 1, 0, 2. The run of b is 0, 2:
    // position 2 is marked repeated and entry 0 takes text 3.
    for (size_t i = 0; i < sorted.size();) {
        size_t end = i + 1;
        while (end < sorted.size() && keyOf(sorted[end]) == keyOf(sorted[i])) repeated[sorted[end++]] = true;
        entries[sorted[i]].text = entries[sorted[end - 1]].text;
        i = end;
    }
    // Maps an old position to its place after the repeated entries are dropped. In the example
    // kept[0] is 0 and kept[1] is 1, which makes byKey_ 1, 0.
    std::vector<quint32> kept(entries.size());
    size_t n = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (repeated[i]) continue;
        kept[i] = quint32(n);
        // n never passes i, so no entry is overwritten before it has been read.
        entries[n++] = entries[i];
    }
    entries.resize(n);
    p.byKey_.reserve(n);
    // Walks the order sorted earlier and translates it through kept, without comparing keys again.
    for (quint32 i : sorted)
        if (!repeated[i]) p.byKey_.push_back(kept[i]);
    p.entries_ = std::move(entries);
    return p;
}

// Other's entries are appended after this pack's own, so indexed lets their texts win while a
// shared key keeps its place here. The buffers are shared by QByteArray, not copied byte by byte.
Pack Pack::overlaid(const Pack& other) const {
    std::vector<QByteArray> chunks = chunks_;
    chunks.insert(chunks.end(), other.chunks_.begin(), other.chunks_.end());
    std::vector<FlatText> entries = entries_;
    entries.reserve(entries_.size() + other.entries_.size());
    // Other's chunks now lie behind ours, so its chunk numbers move up: with two chunks here, its
    // chunk 1 becomes 3.
    const auto shift = quint32(chunks_.size());
    for (FlatText e : other.entries_) {
        e.key.chunk += shift;
        e.text.chunk += shift;
        entries.push_back(e);
    }
    return indexed(std::move(chunks), std::move(entries));
}

// The view points into a buffer of chunks_, so it must not be used after that buffer is gone.
std::string_view Pack::bytesOf(const TextSpan& span) const {
    return std::string_view(chunks_[span.chunk].constData() + span.at, span.size);
}

QString Pack::textOf(const TextSpan& span) const {
    const std::string_view bytes = bytesOf(span);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Compares bytes just as indexed does when it builds byKey_; the two orders must agree or the
// binary search misses keys.
qsizetype Pack::indexOf(std::string_view key) const {
    const auto it = std::lower_bound(byKey_.begin(), byKey_.end(), key, [this](quint32 i, std::string_view k) {
        return bytesOf(entries_[i].key) < k;
    });
    if (it == byKey_.end() || bytesOf(entries_[*it].key) != key) return -1;
    return qsizetype(*it);
}

std::optional<QString> Pack::find(const QString& key) const {
    const QByteArray utf8 = key.toUtf8();
    const qsizetype i = indexOf(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (i < 0) return std::nullopt;
    return textOf(entries_[size_t(i)].text);
}

QStringList Pack::keys() const {
    QStringList keys;
    keys.reserve(qsizetype(entries_.size()));
    for (const FlatText& e : entries_) keys << textOf(e.key);
    return keys;
}

// Compares the bytes and not the spans, because the same texts may lie at other offsets or in
// other chunks, depending on which reader built the pack.
bool Pack::operator==(const Pack& other) const {
    return entries_.size() == other.entries_.size() &&
           std::equal(entries_.begin(), entries_.end(), other.entries_.begin(),
                      [this, &other](const FlatText& a, const FlatText& b) {
                          return bytesOf(a.key) == other.bytesOf(b.key) &&
                                 bytesOf(a.text) == other.bytesOf(b.text);
                      });
}

const std::vector<ServerPattern>& Pack::patterns() const {
    if (compiled_) return patterns_;
    // Set before the scan, so that a pack without any pattern is not scanned again on each call.
    compiled_ = true;
    static const QRegularExpression slotRe(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    for (const FlatText& entry : entries_) {
        const std::string_view raw = bytesOf(entry.key);
        // Checked on the raw bytes, so keys that cannot be patterns cost no QString.
        if (!raw.starts_with("srv:") || raw.find('{') == std::string_view::npos) continue;
        const QString key = textOf(entry.key);
        const QString tmpl = key.mid(4);
        // literals are the pieces around the slots, one more than slotNames. "srv:Hi {name}!"
        // gives the slot "name" and the literals "Hi " and "!"; a template that starts with a slot
        // has an empty first literal.
        QStringList slotNames, literals;
        qsizetype from = 0;
        for (auto it = slotRe.globalMatch(tmpl); it.hasNext();) {
            const auto m = it.next();
            literals << tmpl.mid(from, m.capturedStart() - from);
            slotNames << m.captured(1);
            from = m.capturedEnd();
        }
        if (slotNames.isEmpty()) continue;
        literals << tmpl.mid(from);
        // A template of slotNames and blanks only would match any message.
        if (std::all_of(literals.begin(), literals.end(),
                        [](const QString& s) { return s.trimmed().isEmpty(); }))
            continue;
        // The literals are escaped so that their punctuation matches itself, and the anchors make
        // the pattern cover the whole message. Each slot becomes a group of at least one
        // character, in the order of slotNames: group 1 is slotNames[0].
        QString re = QStringLiteral("\\A") + QRegularExpression::escape(literals[0]);
        for (qsizetype i = 1; i < literals.size(); ++i)
            re += QStringLiteral("(.+?)") + QRegularExpression::escape(literals[i]);
        re += QStringLiteral("\\z");
        QRegularExpression regex(re);
        regex.optimize();
        patterns_.push_back({std::move(regex), slotNames, key});
    }
    return patterns_;
}

}  // namespace fenk::i18n::detail
