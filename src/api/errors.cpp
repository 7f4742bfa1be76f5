/*
 * Builds the display texts of the pin-limit and account failures from translated strings, and
 * passes a network error's detail through as its text.
 */
#include "api/errors.h"

#include "services/i18n.h"

namespace fenk::api {

NetworkError::NetworkError(Kind kind, QNetworkReply::NetworkError qtError, QString detail)
    : Error(std::move(detail)), kind_(kind), qtError_(qtError) {}

PinLimitException::PinLimitException(qint64 max)
    : Error(i18n::t(QStringLiteral("chat.pin.tooMany"), {{QStringLiteral("n"), max}})), max(max) {}

namespace {
QString apiText(qint64 code, const QString& errMsg) {
    if (!errMsg.isEmpty()) return errMsg;
    return i18n::t(QStringLiteral("common.errorCode"), {{QStringLiteral("code"), code}});
}
}  // namespace

// The base is built first, so apiText() reads errMsg before it is moved into the member; data that
// is not an object becomes {}.
ApiException::ApiException(qint64 code, QString errMsg, Json data)
    : Error(apiText(code, errMsg)),
      code(code),
      errMsg(std::move(errMsg)),
      data(data.is_object() ? std::move(data) : Json::object()) {}

}  // namespace fenk::api
