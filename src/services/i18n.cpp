#include "services/i18n.h"

#include "services/i18n_pack.h"
#include "services/i18n_packs.h"
#include "services/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace fenk::i18n {
namespace {

using detail::Pack;
using detail::PackPtr;

struct State {
    QString appLang = QStringLiteral("zh-CN");
    QString langChoice;
    PackPtr pack;
    PackFetcher fetcher;
    QString assetsRoot;
};

State& state() {
    static State s;
    return s;
}

// The file's bytes with room for the one-pass reader to read past their end,
// so the pack keeps them as they were read; nullopt when it cannot be read.
std::optional<QByteArray> readPackFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > detail::kMaxPackBytes) return std::nullopt;
    QByteArray bytes;
    bytes.reserve(f.size() + detail::kReadPadding);
    bytes.resize(f.size());
    if (f.read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    return bytes;
}

PackPtr loadBuiltin() {
    if (const auto bytes = readPackFile(QStringLiteral(":/i18n/zh-CN.json")))
        if (auto p = Pack::fromJson(*bytes))
            return std::make_shared<const Pack>(std::move(*p));
    qWarning("i18n: the built-in pack is missing or damaged");
    return std::make_shared<const Pack>();
}

const PackPtr& builtin() {
    static const PackPtr pack = loadBuiltin();
    return pack;
}

const Pack& current() {
    auto& s = state();
    if (!s.pack) s.pack = builtin();
    return *s.pack;
}

Pack loadAssetPack(const QString& lang) {
    const auto bytes = readPackFile(QDir(assetsRoot()).filePath(QStringLiteral("assets/i18n/%1.json").arg(lang)));
    if (!bytes) return {};
    return Pack::fromJson(*bytes).value_or(Pack());
}

bool assetPackExists(const QString& lang) {
    return QFile::exists(QDir(assetsRoot()).filePath(QStringLiteral("assets/i18n/%1.json").arg(lang)));
}

bool isOffered(const QString& code) {
    const auto& all = languages();
    return std::any_of(all.begin(), all.end(), [&](const Language& l) { return l.code == code; });
}

QCoro::Task<void> refresh(QString lang) {
    PackFetcher fetch = state().fetcher;
    if (!fetch) co_return;
    try {
        const auto body = co_await fetch(lang);
        if (!body || body->isEmpty()) co_return;
        auto fresh = Pack::fromJson(*body);
        if (!fresh) co_return;
        Preferences::I().setString(QStringLiteral("i18n.") + lang, QString::fromUtf8(*body));
        if (state().appLang == lang)
            state().pack = std::make_shared<const Pack>(current().overlaid(*fresh));
    } catch (...) {
        // A failed refresh keeps the packs in use.
    }
}

}  // namespace

Observable<int>& langChanged() {
    static Observable<int> value(0);
    return value;
}

QString appLang() {
    return state().appLang;
}

bool hasPack(const QString& code) {
    if (code == QLatin1String("zh-CN") || assetPackExists(code)) return true;
    return !Preferences::I().getString(QStringLiteral("i18n.") + code).isEmpty();
}
QString langChoice() {
    return state().langChoice;
}

namespace {

// Whether a count takes the language's "one" form: of the offered languages
// only English has one (a count of exactly 1); the others have no plural forms.
bool countIsOne(const QVariantMap& params) {
    const auto n = params.constFind(QStringLiteral("n"));
    if (n == params.cend() || !appLang().startsWith(QLatin1String("en"))) return false;
    bool ok = false;
    const qlonglong value = n->toLongLong(&ok);
    return ok && value == 1;
}

}  // namespace

QString t(const QString& key, const QVariantMap& params) {
    // A text counting {n} may have a "<key>#one" form, taken from this language's own pack only.
    std::optional<QString> found;
    if (countIsOne(params)) found = current().find(key + QLatin1String("#one"));
    if (!found) found = current().find(key);
    if (!found) found = builtin()->find(key);
    QString text = found ? std::move(*found) : key;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value().toString());
    return text;
}

QString tServer(const QString& text) {
    const Pack& pack = current();
    if (auto exact = pack.find(QStringLiteral("srv:") + text)) return std::move(*exact);
    for (const auto& p : pack.patterns()) {
        const auto m = p.regex.match(text);
        if (!m.hasMatch()) continue;
        QString out = pack.find(p.key).value_or(QString());
        for (qsizetype i = 0; i < p.slotNames.size(); ++i)
            out.replace(QLatin1Char('{') + p.slotNames[i] + QLatin1Char('}'),
                        m.captured(int(i) + 1));
        return out;
    }
    return text;
}

QCoro::Task<void> initI18n(bool fetch) {
    auto& s = state();
    s.langChoice = Preferences::I().getString(QStringLiteral("lang"));
    // A saved code this version does not offer follows the system instead.
    s.appLang = isOffered(s.langChoice) ? s.langChoice : systemLang();
    if (s.appLang == QLatin1String("zh-CN")) {
        s.pack = builtin();
        co_return;
    }
    // The built-in pack is read only when a text is missing from this language's.

    Pack pack = loadAssetPack(s.appLang);
    const QString cached = Preferences::I().getString(QStringLiteral("i18n.") + s.appLang);
    if (!cached.isEmpty()) {
        // A damaged cache is ignored rather than dropping the language: the asset
        // pack still holds this language's texts, and the refresh rewrites the cache.
        if (auto c = Pack::fromJson(cached.toUtf8())) pack = pack.overlaid(*c);
    }
    s.pack = std::make_shared<const Pack>(std::move(pack));
    if (fetch) refreshPack();
}

void refreshPack() {
    const QString lang = state().appLang;
    if (lang == QLatin1String("zh-CN")) return;  // built in, never fetched
    refresh(lang);  // not awaited; runs to its end on its own
}

QCoro::Task<void> setLang(QString code) {
    if (code.isEmpty())
        Preferences::I().remove(QStringLiteral("lang"));
    else
        Preferences::I().setString(QStringLiteral("lang"), code);
    co_await initI18n();
    langChanged().set(langChanged().get() + 1);
}

void setPackFetcher(PackFetcher fetcher) {
    state().fetcher = std::move(fetcher);
}

QString assetsRoot() {
    const QString& root = state().assetsRoot;
    if (!root.isEmpty()) return root;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
}

void setAssetsRoot(const QString& dir) {
    state().assetsRoot = dir;
}

}  // namespace fenk::i18n
