#include "api/origin.h"

#include <QtGlobal>
#include <optional>

namespace fenk::api {

namespace {

std::optional<QUrl>& override() {
    static std::optional<QUrl> value;
    return value;
}

// Only scheme, host and port count; a path, query or user part is refused so
// no request can be steered by a stray part of the setting.
std::optional<QUrl> normalised(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) return std::nullopt;
    if (!url.path().isEmpty() && url.path() != QLatin1String("/")) return std::nullopt;
    QUrl clean;
    clean.setScheme(url.scheme());
    clean.setHost(url.host());
    clean.setPort(url.port());
    return clean;
}

}  // namespace

QUrl Origin::get() {
    if (override()) return *override();
    const QString env = qEnvironmentVariable(kEnvironmentVariable).trimmed();
    if (!env.isEmpty())
        if (auto url = normalised(QUrl(env, QUrl::StrictMode))) return *url;
    return *normalised(QUrl(QString::fromLatin1(kDefault)));
}

QString Origin::base() {
    return get().toString(QUrl::FullyEncoded);
}

bool Origin::set(const QUrl& origin) {
    auto url = normalised(origin);
    if (!url) return false;
    override() = url;
    return true;
}

void Origin::reset() {
    override().reset();
}

}  // namespace fenk::api
