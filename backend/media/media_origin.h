#pragma once
// Media kept by this server (demo files and uploads) is stored by its path:
// the server comes back on another port after a restart, so an answer builds
// the address on today's origin. Rows of older states hold a full address
// with the origin of their day and are rebased the same way; anything else
// (another host's file) is left as it was stored.
#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>

namespace fenk::backend {

// The path of a stored address ("/media/...", or itself when it is one).
inline std::string mediaPathOf(const std::string& stored) {
    const size_t scheme = stored.find("://");
    if (scheme == std::string::npos) return stored;
    const size_t slash = stored.find('/', scheme + 3);
    return slash == std::string::npos ? std::string() : stored.substr(slash);
}

// stored on origin when its path lies under one of the server's own folders.
inline std::string mediaOnOrigin(const std::string& stored, const QString& origin,
                                 std::initializer_list<std::string_view> ownFolders) {
    const std::string path = mediaPathOf(stored);
    for (const std::string_view folder : ownFolders)
        if (path.starts_with(folder)) return origin.toStdString() + path;
    return stored;
}

}  // namespace fenk::backend
