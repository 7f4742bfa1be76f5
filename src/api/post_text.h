#pragma once
// A plain-text POST through the shared client, for the account interface:
// any reply below 500 with a non-empty body is returned for the caller to
// read; 500 and above, or an empty body, fail with ApiException (server down).
#include "api/http_client.h"

namespace fenk::api {

QCoro::Task<QString> postText(QString url, HeaderList headers, QString text);

}  // namespace fenk::api
