#pragma once
// Encoders for REST paths. Every id or user text placed in a path segment
// goes through encodeSegment and every query value through encodeQueryValue,
// so outside input never changes which resource a request hits.
#include <QString>
#include <QStringList>

namespace fenk::api {

// URI-component encoding: UTF-8 bytes of A-Z a-z 0-9 - _ . ! ~ * ' ( ) stay,
// every other byte becomes %XX (upper-case hex): " " -> %20, "/" -> %2F.
QString encodeSegment(const QString& text);
// Form encoding: " " -> "+", A-Z a-z 0-9 - . _ ~ stay, other bytes %XX.
QString encodeQueryValue(const QString& text);
// Ids for a query: each form-encoded, joined with ",".
QString encodeIdList(const QStringList& ids);

}  // namespace fenk::api
