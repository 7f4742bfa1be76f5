#pragma once
// A recording of typing to replay through the editor. No recording of other
// people's typing is fetched on this machine: a seeded generator writes one
// with the shape such recordings have (one person writing a long text over a
// session): words typed at the caret in bursts, typos put right with
// backspace, words deleted whole, selections deleted or typed over, cuts,
// pastes of text from elsewhere in the document, and the caret jumping,
// mostly to near where it was. The same seed gives the same recording.
#include <QString>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace fenk::bench {

struct TypedPatch {
    qint64 atMs = 0;      // since the recording began
    qint64 position = 0;  // UTF-16 units into the text
    qint64 removed = 0;
    QString inserted{};
};

struct TypingTrace {
    std::vector<TypedPatch> patches;
    qint64 finalLength = 0;  // of the text, without the document's last line break
    qint64 typed = 0, backspaces = 0, wordDeletes = 0, rangeDeletes = 0, typedOver = 0, pastes = 0, jumps = 0;
};

namespace trace_detail {

// The text being written, as a gap buffer: edits at the caret move no more
// than the distance the caret jumped.
class GapText {
public:
    qint64 size() const { return qint64(buf_.size() - gapLen_); }
    char16_t at(qint64 i) const { return i < gapAt_ ? buf_[size_t(i)] : buf_[size_t(i + gapLen_)]; }
    void moveTo(qint64 pos) {
        if (pos < gapAt_) {
            std::move_backward(buf_.begin() + pos, buf_.begin() + gapAt_, buf_.begin() + gapAt_ + gapLen_);
        } else if (pos > gapAt_) {
            std::move(buf_.begin() + gapAt_ + gapLen_, buf_.begin() + pos + gapLen_, buf_.begin() + gapAt_);
        }
        gapAt_ = pos;
    }
    void insert(qint64 pos, const QString& text) {
        if (qint64(text.size()) > gapLen_) grow(text.size());
        moveTo(pos);
        for (QChar c : text) buf_[size_t(gapAt_++)] = c.unicode();
        gapLen_ -= text.size();
    }
    void remove(qint64 pos, qint64 n) {
        moveTo(pos + n);
        gapAt_ -= n;
        gapLen_ += n;
    }
    QString mid(qint64 pos, qint64 n) const {
        QString out;
        out.reserve(n);
        for (qint64 i = pos; i < pos + n; ++i) out.append(QChar(at(i)));
        return out;
    }

private:
    void grow(qint64 need) {
        const qint64 add = std::max<qint64>(need, qint64(buf_.size()) + 4096);
        buf_.insert(buf_.begin() + gapAt_ + gapLen_, size_t(add), u' ');
        gapLen_ += add;
    }
    std::vector<char16_t> buf_;
    qint64 gapAt_ = 0, gapLen_ = 0;
};

inline const std::vector<QString>& words() {
    static const std::vector<QString> all = [] {
        std::vector<QString> out;
        for (const char* w : {"the", "of", "and", "to", "a", "in", "is", "that", "for", "it", "as", "with", "on",
                              "be", "by", "this", "are", "we", "can", "each", "which", "when", "not", "or",
                              "an", "from", "at", "their", "all", "one", "other", "edit", "text", "change",
                              "document", "user", "users", "insert", "delete", "position", "operation",
                              "concurrent", "replica", "network", "order", "merge", "character", "list",
                              "algorithm", "state", "version", "history", "collaborative", "editing",
                              "section", "result", "shown", "figure", "time", "data", "structure", "model",
                              "approach", "however", "therefore", "because", "between", "without", "also",
                              "café", "naïve", "über", "façade"})
            out.push_back(QString::fromUtf8(w));
        return out;
    }();
    return all;
}

}  // namespace trace_detail

inline TypingTrace makeTypingTrace(size_t keystrokes, unsigned seed) {
    using trace_detail::GapText;
    std::mt19937_64 rng(seed);
    auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto between = [&rng](qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(rng); };
    std::lognormal_distribution<double> keyGap(std::log(140.0), 0.5);
    TypingTrace trace;
    trace.patches.reserve(keystrokes);
    GapText text;
    qint64 caret = 0, now = 0;
    auto record = [&](qint64 pos, qint64 removed, QString inserted) {
        now += qint64(keyGap(rng));
        text.remove(pos, removed);
        text.insert(pos, inserted);
        caret = pos + inserted.size();
        trace.patches.push_back(TypedPatch{now, pos, removed, std::move(inserted)});
    };
    auto full = [&] { return trace.patches.size() >= keystrokes; };
    auto typeKey = [&](QChar c) {
        record(caret, 0, QString(c));
        ++trace.typed;
    };
    auto backspace = [&] {
        if (caret == 0) return;
        record(caret - 1, 1, {});
        ++trace.backspaces;
    };
    bool capital = true;
    auto typeWord = [&] {
        const auto& vocabulary = trace_detail::words();
        QString word = vocabulary[size_t(between(0, qint64(vocabulary.size()) - 1))];
        if (capital) word[0] = word[0].toUpper();
        capital = false;
        for (qsizetype i = 0; i < word.size() && !full(); ++i) {
            if (chance(0.08)) {
                // A typo noticed a key or two later.
                const qint64 wrong = 1 + between(0, std::min<qint64>(2, word.size() - i - 1));
                typeKey(QChar(u'a' + char16_t(between(0, 25))));
                for (qint64 k = 1; k < wrong && !full(); ++k) typeKey(word[i + k]);
                for (qint64 k = 0; k < wrong && !full(); ++k) backspace();
            }
            if (!full()) typeKey(word[i]);
        }
        if (full()) return;
        if (chance(0.08)) {
            typeKey(u'.');
            capital = true;
            typeKey(chance(0.2) ? u'\n' : u' ');
        } else if (chance(0.06)) {
            typeKey(u',');
            typeKey(u' ');
        } else {
            typeKey(u' ');
        }
    };
    while (!full()) {
        // A burst of words at the caret.
        const qint64 burst = between(1, 12);
        for (qint64 w = 0; w < burst && !full(); ++w) typeWord();
        now += between(400, 12'000);
        const qint64 length = text.size();
        const double action = std::uniform_real_distribution<double>(0, 1)(rng);
        if (action < 0.30 && length > 0) {
            // Back to read and fix: mostly near the caret.
            caret = chance(0.75) ? std::clamp<qint64>(caret + between(-400, 200), 0, length) : between(0, length);
            ++trace.jumps;
        } else if (action < 0.42 && caret > 0) {
            // Ctrl+Backspace: the word before the caret (with the spaces after it).
            for (qint64 n = between(1, 3); n > 0 && caret > 0 && !full(); --n) {
                qint64 from = caret;
                while (from > 0 && text.at(from - 1) == u' ') --from;
                while (from > 0 && text.at(from - 1) != u' ' && text.at(from - 1) != u'\n') --from;
                if (from == caret) from = caret - 1;
                record(from, caret - from, {});
                ++trace.wordDeletes;
            }
        } else if (action < 0.60 && length > 40) {
            // A selection deleted.
            const qint64 n = std::min<qint64>(between(3, 260), length);
            record(between(0, length - n), n, {});
            ++trace.rangeDeletes;
        } else if (action < 0.68 && length > 40) {
            // A selection typed over: its first key replaces it.
            const qint64 n = std::min<qint64>(between(1, 40), length);
            record(between(0, length - n), n, QString(QChar(u'a' + char16_t(between(0, 25)))));
            ++trace.typedOver;
        } else if (action < 0.74 && length > 100) {
            // Text copied from elsewhere in the document.
            const qint64 n = std::min<qint64>(chance(0.1) ? between(400, 2000) : between(10, 300), length);
            record(caret, 0, text.mid(between(0, length - n), n));
            ++trace.pastes;
        } else if (action < 0.95 && caret > 0) {
            // Rewording: the last words held away with backspace.
            for (qint64 n = between(1, 60); n > 0 && !full(); --n) backspace();
        }
    }
    trace.finalLength = text.size();
    return trace;
}

}  // namespace fenk::bench
