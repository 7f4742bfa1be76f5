// The back end's HTTP request reader: any bytes give a request, a wait for
// more or an error status, and a request never claims bytes it was not given.
#include "backend/http_parser.h"

#include <cstdint>
#include <cstdlib>

using namespace fenk::backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray buffer(reinterpret_cast<const char*>(data), qsizetype(size));
    const ParseResult head = parseHead(buffer);
    const ParseResult whole = parseRequest(buffer, 4096);
    if (whole.status == ParseResult::Complete) {
        if (whole.consumed > buffer.size() || whole.request.body.size() > 4096) std::abort();
        if (head.status != ParseResult::Complete) std::abort();
        // What the handlers read from a request must not fail either.
        (void)whole.request.path();
        (void)whole.request.query();
        (void)whole.request.queryValue(QStringLiteral("name"));
        (void)whole.request.json();
    }
    if (whole.status == ParseResult::Error &&
        (whole.errorStatus < 400 || whole.errorStatus > 599))
        std::abort();
    return 0;
}
