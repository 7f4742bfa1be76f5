#include "services/i18n_pack.h"

#include "services/i18n_pack_text.h"

namespace fenk::i18n::detail {

namespace {

// The general reader's road for a flat object of texts, in key order. A
// document tree of ordered objects looks every key up linearly while it is
// built, which made reading a pack of a few thousand texts quadratic.
class FlatTexts : public nlohmann::json_sax<Json> {
public:
    std::vector<std::pair<std::string, std::string>> texts;
    bool flat = true;  // only strings at the top: anything else takes the slow path

    bool null() override { return other(); }
    bool boolean(bool) override { return other(); }
    bool number_integer(number_integer_t) override { return other(); }
    bool number_unsigned(number_unsigned_t) override { return other(); }
    bool number_float(number_float_t, const string_t&) override { return other(); }
    bool binary(binary_t&) override { return other(); }
    bool string(string_t& value) override {
        if (depth_ != 1) return other();
        texts.emplace_back(std::move(key_), std::move(value));
        return true;
    }
    bool start_object(std::size_t) override {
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

std::optional<Pack> fromTree(const QByteArray& bytes, QHash<QString, QString>& texts, QStringList& order) {
    const Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const QString key = qstr(it.key());
        const QString text = it->is_string() ? qstr(it->get<std::string>()) : qstr(it->dump());
        if (!texts.contains(key)) order << key;
        texts.insert(key, text);
    }
    return Pack();
}

}  // namespace

std::optional<Pack> Pack::fromJson(const QByteArray& bytes) {
    // Nearly every pack is a flat object of texts: read at start-up, so in one pass.
    if (auto texts = flatTextsOf(bytes)) {
        Pack p;
        p.texts_.reserve(qsizetype(texts->size()));
        p.order_.reserve(qsizetype(texts->size()));
        for (auto& [key, text] : *texts) {
            auto slot = p.texts_.find(key);
            if (slot != p.texts_.end()) {
                *slot = std::move(text);  // a repeated key keeps its first place
                continue;
            }
            p.order_ << key;
            p.texts_.insert(key, std::move(text));
        }
        return p;
    }
    return fromAnyJson(bytes);
}

std::optional<Pack> Pack::fromAnyJson(const QByteArray& bytes) {
    Pack p;
    FlatTexts reader;
    const bool whole = Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader);
    if (whole && reader.flat && !reader.failed) {
        p.texts_.reserve(qsizetype(reader.texts.size()));
        p.order_.reserve(qsizetype(reader.texts.size()));
        for (auto& [k, v] : reader.texts) {
            const QString key = qstr(k);
            if (!p.texts_.contains(key)) p.order_ << key;
            p.texts_.insert(key, qstr(v));
        }
        return p;
    }
    if (reader.failed) return std::nullopt;
    if (!fromTree(bytes, p.texts_, p.order_)) return std::nullopt;
    return p;
}

Pack Pack::overlaid(const Pack& other) const {
    Pack p;
    p.texts_ = texts_;
    p.order_ = order_;
    for (const auto& key : other.order_) {
        if (!p.texts_.contains(key)) p.order_ << key;
        p.texts_.insert(key, other.texts_.value(key));
    }
    return p;
}

const QString* Pack::find(const QString& key) const {
    auto it = texts_.constFind(key);
    return it == texts_.cend() ? nullptr : &it.value();
}

const std::vector<ServerPattern>& Pack::patterns() const {
    if (compiled_) return patterns_;
    compiled_ = true;
    {
        static const QRegularExpression slotRe(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
        for (const auto& key : order_) {
            if (!key.startsWith(QLatin1String("srv:")) || !key.contains('{')) continue;
            const QString tmpl = key.mid(4);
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
            QString re = QStringLiteral("\\A") + QRegularExpression::escape(literals[0]);
            for (qsizetype i = 1; i < literals.size(); ++i)
                re += QStringLiteral("(.+?)") + QRegularExpression::escape(literals[i]);
            re += QStringLiteral("\\z");
            QRegularExpression regex(re);
            regex.optimize();
            patterns_.push_back({std::move(regex), slotNames, key});
        }
    }
    return patterns_;
}

}  // namespace fenk::i18n::detail
