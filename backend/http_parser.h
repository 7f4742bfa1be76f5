#pragma once
// HTTP/1.1 request parsing for the local back end: request line, headers and
// a Content-Length body. Chunked request bodies are refused (no client of
// ours sends them). Pure function so malformed input is easy to test.
#include "backend/http_types.h"

namespace fenk::backend {

struct ParseResult {
    enum Status { NeedMore, Complete, Error };
    Status status = NeedMore;
    HttpRequest request;     // filled when Complete
    qsizetype consumed = 0;  // bytes of the buffer that made the request
    int errorStatus = 0;     // HTTP status to answer with when Error
};

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 256 * 1024 * 1024;

ParseResult parseRequest(const QByteArray& buffer);

}  // namespace fenk::backend
