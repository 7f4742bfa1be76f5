#pragma once
// A back-end request whose 200..299 body comes back as its text, for a reader
// that takes a large reply in one pass itself (the same headers, errors and
// failures as BizApi::_req; it lives beside it in biz_api.cpp).
#include "api/biz_api.h"

#include <QByteArray>

namespace fenk::api {

QCoro::Task<QByteArray> bizText(BizApi& biz, QByteArray method, QString path, BizApi::Options options = {});

}  // namespace fenk::api
