/*
 * Tags back-end requests with version, platform and language headers. The shared client runs
 * apply() on each request before sending it; apply() filters by URL, then gathers its values from
 * the providers in values_. The one shared instance keeps the first version answer in version_
 * until setValues() clears it.
 */
#include "api/client_headers.h"

#include "api/origin.h"
#include "services/i18n.h"

#include <QLocale>

namespace fenk::api {

ClientHeaders::Values ClientHeaders::defaults() {
    Values v;
    v.appVersion = [] { return QStringLiteral(FENK_VERSION); };
    v.appLang = [] {
        const QString lang = i18n::appLang();
        return lang.isEmpty() ? i18n::systemLang() : lang;
    };
    v.sysLang = [] {
        const QStringList tags = QLocale::system().uiLanguages();
        // Without a UI language list the locale's name is used in tag form, e.g. "de_DE" becomes
        // "de-DE".
        return tags.isEmpty() ? QLocale::system().name().replace('_', '-') : tags.first();
    };
    return v;
}

ClientHeaders::ClientHeaders(Values values) : values_(std::move(values)) {}

void ClientHeaders::setValues(Values values) {
    values_ = std::move(values);
    version_.reset();
}

// The path must be "/biz" itself or go on with a slash, so "/biz/chats" matches and "/bizarre"
// does not.
bool ClientHeaders::appliesTo(const QUrl& url) {
    if (url.host().compare(Origin::host(), Qt::CaseInsensitive) != 0) return false;
    const QString path = url.path(QUrl::FullyEncoded);
    return path == QLatin1String("/biz") || path.startsWith(QLatin1String("/biz/"));
}

QString ClientHeaders::version() {
    // A provider that is unset or throws is remembered as an empty string, which apply() takes as
    // no version header.
    if (!version_) {
        try {
            version_ = values_.appVersion ? values_.appVersion() : QString();
        } catch (...) {
            version_ = QString();  // asked once; the run goes on without it
        }
    }
    return *version_;
}

QCoro::Task<void> ClientHeaders::apply(Request& request) {
    if (!appliesTo(request.url)) co_return;
    static const QStringList platforms = {"android", "ios", "macos", "windows"};
    try {
        // All values are read before the first header is set, so a language provider that throws
        // leaves the request with none of the four.
        const QString ver = version();
        const QString lang = values_.appLang ? values_.appLang() : QString();
        const QString sys = values_.sysLang ? values_.sysLang() : QString();
        if (!ver.isEmpty()) request.setHeader("X-Fenk-Version", ver.toUtf8());
        if (platforms.contains(values_.platform))
            request.setHeader("X-Fenk-Platform", values_.platform.toUtf8());
        if (!lang.isEmpty()) request.setHeader("X-Fenk-Lang", lang.toUtf8());
        if (!sys.isEmpty()) request.setHeader("X-Fenk-Sys-Lang", sys.toUtf8());
    } catch (...) {
        // Headers are a courtesy; the request goes out without the rest.
    }
}

ClientHeaders& clientHeaders() {
    static ClientHeaders instance(ClientHeaders::defaults());
    return instance;
}

}  // namespace fenk::api
