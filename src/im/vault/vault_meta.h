#pragma once
// What the back end must not see about one stored file: its name, type,
// picture size and plain length, plus the SHA-256 of the sealed file and of
// the sealed thumbnail as uploaded. The digests let the app notice a server
// that answers another item's file or thumbnail; records without them (made
// before they were added) are opened unchecked.
#include "util/json.h"

#include <QString>

#include <stdexcept>

namespace fenk::vault {

// A member of the wrong type in opened metadata.
struct BadVaultMeta : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct VaultMeta {
    QString name{};
    QString type{};
    qint64 w = 0;
    qint64 h = 0;
    qint64 size = 0;
    QString fileSha{};   // lower-case hex SHA-256 of the sealed file; empty: unknown
    QString thumbSha{};  // the same of the sealed thumbnail; empty: none or unknown

    bool video() const { return type.startsWith(QLatin1String("video/")); }
    // "name" and "type" always; "w", "h", "size" only when above 0; the
    // digests only when known.
    Json toJson() const;
    // Texts leniently (missing or null -> ""); "w", "h", "size" must be numbers
    // or missing/null (truncated; 0 when missing), else BadVaultMeta. A value
    // that is not an object reads as the empty record.
    static VaultMeta fromJson(const Json& j);
};

// Opened metadata text: strict UTF-8 JSON of bounded depth, else BadVaultMeta
// (a damaged record is an error of its own, not an empty one).
VaultMeta metaFromText(const QByteArray& utf8);

}  // namespace fenk::vault
