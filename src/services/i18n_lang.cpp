// Language choice and the language-dependent forms that need no pack.
#include "services/i18n.h"

#include <cmath>

namespace fenk::i18n {

// The codes also name the asset pack files, and initI18n falls back to systemLang for a saved code
// not listed here.
const QList<Language>& languages() {
    static const QList<Language> all = {
        {QStringLiteral("zh-CN"), QStringLiteral("简体中文")},
        {QStringLiteral("zh-TW"), QStringLiteral("繁體中文")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("th"), QStringLiteral("ไทย")},
    };
    return all;
}

// The first tag that leads to an offered language wins: for "fr-FR", "ko_KR" the first matches
// nothing and the second gives "ko". An empty list gives "en".
QString pickLang(const QStringList& tags) {
    for (const QString& raw : tags) {
        const QString tag = raw.toLower().replace('_', '-');
        if (tag.startsWith(QLatin1String("zh"))) {
            // Script or region marks select Traditional Chinese, as in "zh-Hant" or "zh_HK";
            // "zh-Hans-CN" has none and gives zh-CN.
            for (const char* mark : {"hant", "tw", "hk", "mo"})
                if (tag.contains(QLatin1String(mark))) return QStringLiteral("zh-TW");
            return QStringLiteral("zh-CN");
        }
        const QString base = tag.section('-', 0, 0);
        // Chinese was settled above, and the remaining codes are lower case, so they compare
        // directly with the lowered base.
        for (const auto& lang : languages())
            if (!lang.code.startsWith(QLatin1String("zh")) && lang.code == base) return lang.code;
    }
    return QStringLiteral("en");
}

QString systemLang() {
    return pickLang(QLocale::system().uiLanguages());
}

QString langName(const QString& code) {
    for (const auto& lang : languages())
        if (lang.code == code) return lang.name;
    return code;
}

QString langTitle() {
    QString title = t(QStringLiteral("lang.title"));
    // The added word is Chinese for "language", so the entry stays recognisable to a Chinese
    // reader in any other language.
    if (!appLang().startsWith(QLatin1String("zh"))) title += QStringLiteral(" · 语言");
    return title;
}

QLocale currentLocale() {
    const QString lang = appLang();
    if (lang == QLatin1String("zh-CN")) return QLocale(QLocale::Chinese, QLocale::China);
    if (lang == QLatin1String("zh-TW")) return QLocale(QLocale::Chinese, QLocale::Taiwan);
    return QLocale(lang);
}

QString compactCount(qint64 n) {
    // Numbers below 10,000 are written out in every language and negative ones become 0, so the
    // thousand units below first apply at 10,000.
    if (n < 10'000) return QString::number(std::max<qint64>(n, 0));
    struct Unit {
        qint64 size;
        const char* form;
    };
    const QString lang = appLang();
    std::vector<Unit> units;
    QChar mark = '.';
    if (lang == QLatin1String("zh-CN"))
        units = {{100'000'000, "{n}亿"}, {10'000, "{n}万"}};
    else if (lang == QLatin1String("zh-TW"))
        units = {{100'000'000, "{n}億"}, {10'000, "{n}萬"}};
    else if (lang == QLatin1String("ja"))
        units = {{100'000'000, "{n}億"}, {10'000, "{n}万"}};
    else if (lang == QLatin1String("ko"))
        units = {{100'000'000, "{n}억"}, {10'000, "{n}만"}};
    else if (lang == QLatin1String("vi")) {
        units = {{1'000'000'000, "{n} T"}, {1'000'000, "{n} Tr"}, {1'000, "{n}K"}};
        mark = ',';
    } else
        units = {{1'000'000'000, "{n}B"}, {1'000'000, "{n}M"}, {1'000, "{n}K"}};

    // Units must be listed from largest to smallest, because the first one that fits is taken.
    for (const auto& unit : units) {
        if (n < unit.size) continue;
        const double q = double(n) / double(unit.size);
        // One decimal below ten units, none from there on: in zh-CN 15,000 gives "1.5万" and
        // 123,456 gives "12万".
        QString num = QString::number(q, 'f', q < 10 ? 1 : 0);
        // Has to run before the mark is replaced, since it looks for a point: 20,000 gives "2.0"
        // and then "2", while 1,500,000 in Vietnamese ends as "1,5 Tr".
        if (num.endsWith(QLatin1String(".0"))) num.chop(2);
        num.replace('.', mark);
        return QString::fromUtf8(unit.form).replace(QLatin1String("{n}"), num);
    }
    return QString::number(n);
}

}  // namespace fenk::i18n
