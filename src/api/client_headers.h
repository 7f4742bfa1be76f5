#pragma once
// The client headers ("X-Fenk-Version", "X-Fenk-Platform", "X-Fenk-Lang",
// "X-Fenk-Sys-Lang") that go with every request to the back end's "/biz"
// interface and nowhere else. The values come from providers so tests can
// swap them; the version is asked for once per process.
#include "api/http_client.h"

#include <QString>
#include <functional>
#include <optional>

namespace fenk::api {

class ClientHeaders {
public:
    struct Values {
        std::function<QString()> appVersion;  // may throw: the version is then left out
        QString platform = QStringLiteral("windows");
        std::function<QString()> appLang;
        std::function<QString()> sysLang;
    };
    // The app's own values: version, the language packs' language, the system locale.
    static Values defaults();

    explicit ClientHeaders(Values values);
    // Replaces the values and forgets the remembered version.
    void setValues(Values values);

    // True for the back-end host with a path of "/biz" or below "/biz/".
    static bool appliesTo(const QUrl& url);
    // The interceptor: adds the headers when they apply; never fails.
    QCoro::Task<void> apply(Request& request);

private:
    QString version();

    Values values_;
    std::optional<QString> version_;
};

// The instance the shared client uses.
ClientHeaders& clientHeaders();

}  // namespace fenk::api
