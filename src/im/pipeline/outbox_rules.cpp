/*
 * Sorts send errors by the code text an ImError carries into the classes the send and queue code
 * branches on, and picks the reason to show the user. Other exceptions, and a null pointer, yield
 * no code and so fall into none of these classes.
 */
#include "im/pipeline/outbox_rules.h"

#include "imsdk/im_error.h"
#include "services/i18n.h"

namespace fenk::outbox {
namespace {

std::optional<std::string> codeTextOf(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        // Rethrowing is how the type behind an exception_ptr can be examined.
        std::rethrow_exception(error);
    } catch (const imsdk::ImError& e) {
        return e.code();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

AccountChanged::AccountChanged() : std::runtime_error("the message's account is no longer active") {}

QString AccountChanged::reason() const {
    return i18n::t(QStringLiteral("outbox.accountChanged"));
}

std::optional<qint64> codeOf(const std::exception_ptr& error) {
    const auto text = codeTextOf(error);
    if (!text || text->empty()) return std::nullopt;
    bool ok = false;
    const qint64 n = QString::fromStdString(*text).toLongLong(&ok, 10);
    // Text that is not wholly a decimal number gives no code, so it is neither a refusal nor
    // offline.
    return ok ? std::optional(n) : std::nullopt;
}

bool isRefusal(const std::exception_ptr& error) {
    const auto code = codeOf(error);
    // 1000 and 20000 are refusals, while 10001 and 10204 lie in the gap between the ranges and are
    // left to the tests below.
    return code && ((*code >= 1000 && *code <= 9999) || *code >= 20000);
}

bool isOfflineCode(const std::exception_ptr& error) {
    const auto code = codeOf(error);
    return code && (*code == 10000 || *code == 10001 || *code == 10003 || *code == 10004);
}

bool isRepeated(const std::exception_ptr& error) {
    return codeTextOf(error) == std::optional<std::string>("10204");
}

bool isUploadMessage(const imsdk::ImMessage& message) {
    const int type = message.contentType();
    return type >= 102 && type <= 105;
}

std::optional<QString> failReasonOf(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const AccountChanged& e) {
        return e.reason();
    } catch (const imsdk::ImError& e) {
        // Only a refusal's own message is shown; for other codes the caller gets no reason.
        if (!isRefusal(error)) return std::nullopt;
        const QString text = QString::fromStdString(e.message()).trimmed();
        if (text.isEmpty()) return std::nullopt;
        return text;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace fenk::outbox
