#pragma once
// The IM server's file upload: POST "/im-api/third/upload?name=<file name>"
// with the IM token in the "token" header and the file as the body answers
// {"errCode": 0, "data": {"url"}}; GET of that URL gives the bytes back. The
// URL holds a random id, so only those it was given to find the file. Files
// stay in memory (they are not part of the saved state).
#include "backend/account_service.h"

#include <QHash>

#include <optional>

namespace fenk::backend {

class FileStore {
public:
    static constexpr qsizetype kMaxFileBytes = 64 * 1024 * 1024;
    // All files together stay under this (they live in memory).
    qsizetype maxTotalBytes = qsizetype(1) << 30;
    qsizetype totalBytes() const { return totalBytes_; }

    explicit FileStore(AccountService& accounts) : accounts_(accounts) {}
    // origin: the server's own origin, for the URLs it answers with.
    void install(RouteTable& routes, std::function<QString()> origin);

private:
    struct File {
        QString name;
        QByteArray bytes;
    };
    // Why an upload with this head is refused; nothing when it may go on.
    std::optional<HttpReply> refusal(const HttpRequest& r, qint64 bodyLength) const;
    HttpReply upload(const HttpRequest& r);
    HttpReply download(const HttpRequest& r) const;

    AccountService& accounts_;
    std::function<QString()> origin_;
    QHash<QString, File> files_;  // by id
    qsizetype totalBytes_ = 0;
};

}  // namespace fenk::backend
