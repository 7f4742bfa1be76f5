#pragma once
// "/biz/link/preview": web page previews for addresses on the loopback host
// only, answered from a small table of its own. The local back end never
// fetches an outside address on a client's behalf.
#include <QString>

#include <optional>

#include "util/json.h"

namespace fenk::backend {

class LocalServer;

void installPreviewRoutes(LocalServer& server);
// The preview of url, none when it is not a loopback page of the table.
std::optional<Json> loopbackPreview(const QString& url);

}  // namespace fenk::backend
