#include "calls/call_event.h"

#include "api/reply_reader.h"

namespace fenk::calls {
namespace {

// Notices nest at most a few levels; anything larger is no call notice.
constexpr size_t kMaxNoticeBytes = 256 * 1024;

// A text decoded as JSON (and turned again), an object as it is; else nothing.
std::optional<Json> noticeObject(const Json& value, int depth = 0) {
    if (value.is_object()) return value;
    if (!value.is_string() || depth > 2) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() > kMaxNoticeBytes) return std::nullopt;
    Json decoded = Json::parse(text, nullptr, false);
    if (decoded.is_discarded()) return std::nullopt;
    return noticeObject(decoded, depth + 1);
}

}  // namespace

CallEvent CallEvent::fromJson(const Json& d) {
    using api::str;
    return CallEvent{str(d, "kind"),   str(d, "callID"), str(d, "from"),
                     str(d, "media"),  str(d, "reason"), str(d, "type"),
                     str(d, "data"),   str(d, "device"), str(d, "for")};
}

namespace call_service {

std::optional<CallEvent> parseCallNotice(const Json& value) {
    auto object = noticeObject(value);
    if (!object) return std::nullopt;
    if (const Json& detail = api::member(*object, "detail"); detail.is_string()) {
        object = noticeObject(detail);
        if (!object) return std::nullopt;
    }
    if (api::str(*object, "key") != QLatin1String("fenk.call")) return std::nullopt;
    const auto data = noticeObject(api::member(*object, "data"));
    if (!data || api::str(*data, "callID").isEmpty()) return std::nullopt;
    return CallEvent::fromJson(*data);
}

std::optional<CallEvent> parseCallNotice(const std::string& text) {
    return parseCallNotice(Json(text));
}

}  // namespace call_service
}  // namespace fenk::calls
