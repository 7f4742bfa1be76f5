/*
 * Turns an exception into the text shown to the user. textForm reduces the known error types to a
 * Text, and errText then picks from it in a fixed order: an embedded errMsg, the network text for
 * transport failures, else the message without its label. The exception_ptr overload rethrows to
 * reach the same path.
 */
#include <QRegularExpression>

#include "api/errors.h"
#include "desktop/openim/openim_error.h"
#include "imsdk/im_error.h"
#include "services/i18n.h"
#include "ui/widgets/common.h"

namespace fenk::common {
namespace {

struct Text {
    QString text;
    QString label;  // the generic label in front of the message, if any
    bool transport = false;
};

// The first matching cast wins, and dynamic_cast also matches base classes, so a type derived from
// another one listed here must be tested before it.
Text textForm(const std::exception& e) {
    if (auto* biz = dynamic_cast<const api::BizException*>(&e)) return {biz->message, {}};
    if (auto* acc = dynamic_cast<const api::ApiException*>(&e)) {
        if (!acc->errMsg.isEmpty()) return {acc->errMsg, {}};
        return {i18n::t("common.errorCode", {{"code", acc->code}}), {}};
    }
    if (auto* pin = dynamic_cast<const api::PinLimitException*>(&e))
        return {i18n::t("chat.pin.tooMany", {{"n", pin->max}}), {}};
    if (auto* net = dynamic_cast<const api::NetworkError*>(&e)) return {net->text(), {}, true};
    if (auto* err = dynamic_cast<const api::Error*>(&e)) return {err->text(), {}};
    if (auto* im = dynamic_cast<const imsdk::ImError*>(&e))
        return {QString::fromStdString(im->what()), QString::fromStdString(im->code())};
    if (auto* core = dynamic_cast<const OpenIMError*>(&e)) return {core->errMsg(), {}};
    return {QString::fromUtf8(e.what()), QStringLiteral("Exception")};
}

// "errMsg: text, ..." or "errMsg=text}" (also "errMsg":"text" in JSON).
std::optional<QString> embeddedErrMsg(const QString& text) {
    // The capture ends at the first comma or closing brace: "errMsg: token expired, code=3" gives
    // "token expired".
    static const QRegularExpression re(QStringLiteral(R"(errMsg["']?[:=]\s*(?=.)([^,}]*))"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    QString msg = m.captured(1).trimmed();
    // Strips one matching pair of quotes; the size check keeps a lone quote from counting as both
    // ends.
    if (msg.size() >= 2 && (msg.front() == '"' || msg.front() == '\'') && msg.back() == msg.front())
        msg = msg.mid(1, msg.size() - 2);
    return msg;
}

QString withoutLabel(const QString& text, const QString& label) {
    if (label.isEmpty()) return text.trimmed();
    // The label is escaped so that its characters match literally: "Exception: timed out" becomes
    // "timed out".
    const QRegularExpression re("^\\s*" + QRegularExpression::escape(label) + "\\s*:?\\s*");
    QString rest = text;
    rest.remove(re);
    return rest.trimmed();
}

}  // namespace

QString errText(const std::exception& error) {
    const Text form = textForm(error);
    // Comes before the transport test, so a server message carried inside a network error wins
    // over the general text.
    if (auto msg = embeddedErrMsg(form.text)) return i18n::tServer(*msg);
    if (form.transport) return i18n::t("common.networkError");
    return i18n::tServer(withoutLabel(form.text, form.label));
}

// A null pointer and a thrown value that is not a std::exception both end at the unknown error
// text.
QString errText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errText(e);
    } catch (...) {
    }
    return i18n::t(QStringLiteral("common.unknownError"));
}

}  // namespace fenk::common
