#include "imsdk/im_types.h"

namespace fenk::imsdk {

ImMessage ImConversation::latestMsg() const {
    const auto it = json().find("latestMsg");
    if (it == json().end()) return {};
    if (it->is_object()) return ImMessage(*it);
    if (!it->is_string()) return {};
    return ImMessage(Json::parse(it->get<std::string>(), nullptr, /*allow_exceptions=*/false));
}

}  // namespace fenk::imsdk
