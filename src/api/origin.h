#pragma once
// Where the back end lives: scheme, host and port. One setting serves
// "/biz", "/chat-api", "/im-api", "/i18n/" and every other back-end path.
// Read from FENK_BACKEND_ORIGIN (e.g. "http://127.0.0.1:8080"), else the
// built-in address; tests and the local run command override it in process.
#include <QString>
#include <QUrl>

namespace fenk::api {

class Origin {
public:
    // The origin in force: the override, else the environment, else the default.
    static QUrl get();
    // The origin as text without a trailing slash, for joining paths.
    static QString base();
    static QString host() { return get().host(); }
    // Replaces the origin for this process; an invalid URL is refused (false).
    static bool set(const QUrl& origin);
    // Drops the override.
    static void reset();

    static constexpr const char* kEnvironmentVariable = "FENK_BACKEND_ORIGIN";
    static constexpr const char* kDefault = "https://api.zolva.app";
};

// The back end's REST interface and account interface bases.
inline QString bizBase() {
    return Origin::base() + QStringLiteral("/biz");
}
inline QString chatApiBase() {
    return Origin::base() + QStringLiteral("/chat-api");
}

}  // namespace fenk::api
