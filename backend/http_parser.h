#pragma once
// HTTP/1.1 request parsing for the local back end: request line, headers and
// a Content-Length body. Chunked request bodies are refused (no client of
// ours sends them). Pure functions so malformed input is easy to test.
#include "backend/http_types.h"

namespace fenk::backend {

struct ParseResult {
    enum Status { NeedMore, Complete, Error };
    Status status = NeedMore;
    HttpRequest request;     // filled when Complete
    qsizetype consumed = 0;  // bytes of the buffer that made the request (the head alone for parseHead)
    qint64 bodyLength = 0;   // Content-Length, when the head is complete
    int errorStatus = 0;     // HTTP status to answer with when Error
};

constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// The head alone: Complete once request line and headers are in (the body is
// not read; bodyLength says how long it is). The head may end with a blank
// line of CRLF or of bare LF.
ParseResult parseHead(QByteArrayView buffer);
// A whole request; a Content-Length above maxBody is refused with 413.
ParseResult parseRequest(const QByteArray& buffer, qint64 maxBody = kMaxJsonBodyBytes);

}  // namespace fenk::backend
