#include "services/i18n_pack.h"

namespace fenk::i18n::detail {

std::optional<Pack> Pack::fromJson(const QByteArray& bytes) {
    const Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    Pack p;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const QString key = qstr(it.key());
        const QString text = it->is_string() ? qstr(it->get<std::string>()) : qstr(it->dump());
        if (!p.texts_.contains(key)) p.order_ << key;
        p.texts_.insert(key, text);
    }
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
