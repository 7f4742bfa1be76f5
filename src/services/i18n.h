#pragma once
// Text lookup: every user-visible text is a dotted key looked up in the
// language packs; "{name}" slots are filled from params. A missing key shows
// as itself. A text counting "{n}" may have a "<key>#one" form that a count
// of exactly one takes in languages that have one ("1 subscriber").
//
// The built-in Simplified Chinese pack is the fallback for every key. Other
// languages use the asset pack "assets/i18n/<code>.json" overlaid with the
// back end's newer pack (cached in the preferences as "i18n.<code>").
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace fenk::i18n {

QString t(const QString& key, const QVariantMap& params = {});
// A text that came from the server, translated through the "srv:" keys and patterns.
QString tServer(const QString& text);

// Chooses the language (saved choice "lang", else the system's) and loads its packs.
QCoro::Task<void> initI18n(bool fetch = true);
// Refreshes the current language's pack from the server, not awaited (start-up
// reads only the packs on disk and asks for this after the first frame).
void refreshPack();
// Saves the choice (empty: follow the system), reloads and signals langChanged.
QCoro::Task<void> setLang(QString code);

QString appLang();     // current language code: zh-CN, zh-TW, en, ja, ko, vi or th
QString langChoice();  // saved choice, "" to follow the system
QString systemLang();  // pickLang over the system's preferred UI languages
QString pickLang(const QStringList& tags);
QString langName(const QString& code);  // unknown codes yield the code itself
QString langTitle();
QLocale currentLocale();
QString compactCount(qint64 n);

struct Language {
    QString code;
    QString name;
};
const QList<Language>& languages();  // in the order offered

// Incremented after every language switch; the root view rebuilds on it.
Observable<int>& langChanged();

// Fetches the back end's pack for a language: the body of a 200 reply, or
// nullopt (any other status, no body, network failure). Installed by the API
// client; without one the packs are not refreshed.
using PackFetcher = std::function<QCoro::Task<std::optional<QByteArray>>(QString lang)>;
void setPackFetcher(PackFetcher fetcher);

// The folder holding "assets/..." (default: "data" next to the program).
QString assetsRoot();
void setAssetsRoot(const QString& dir);

}  // namespace fenk::i18n
