#pragma once
// What the local back end serves without a token: the public configuration
// ("/biz/config") and the newer language packs ("/i18n/<code>.json").
#include "backend/route_table.h"

#include <QHash>

namespace fenk::backend {

class PublicService {
public:
    // Served as is; members the client does not find take its defaults.
    Json config = Json::object();
    // Language code -> pack (a JSON object of key -> text); unknown codes get 404.
    QHash<QString, Json> packs;

    void install(RouteTable& routes);
};

}  // namespace fenk::backend
