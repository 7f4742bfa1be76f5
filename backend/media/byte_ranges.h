#pragma once
// Serving a stored file: its content type from the name, and one byte range
// ("Range: bytes=a-b", "a-", "-n") answered with 206, or 416 when it lies
// beyond the end. Only the asked part is read from disk. Types that a
// browser could run (HTML, SVG, scripts) are never named: such files go out
// as application/octet-stream, marked not to be sniffed.
#include "backend/http_types.h"

#include <QString>

#include <optional>
#include <utility>

namespace fenk::backend::byte_ranges {

// The media type of a file name by its extension; octet-stream otherwise.
QByteArray contentTypeOf(const QString& name);

// The inclusive byte span a Range header asks of a file of size bytes:
// nothing for no usable header (the whole file), {-1, -1} when unsatisfiable.
std::optional<std::pair<qint64, qint64>> rangeOf(const QByteArray& header, qint64 size);

// The reply for a file on disk (404 when it cannot be read).
HttpReply fileReply(const HttpRequest& r, const QString& path, const QString& name);
// The same for bytes held in memory.
HttpReply bytesReply(const HttpRequest& r, const QByteArray& bytes, const QString& name);

}  // namespace fenk::backend::byte_ranges
