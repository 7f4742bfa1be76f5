#pragma once
// The IM server's file upload: POST "/im-api/third/upload?name=<file name>"
// with the IM token in the "token" header and the file as the body answers
// {"errCode": 0, "data": {"url"}}; GET of that URL gives the bytes back. The
// URL holds a random id, so only those it was given to find the file. Files
// are kept on disk under the store's folder ("files/<id>", synced before the
// answer) with their name, size and owner in the store; a store in memory
// keeps them in memory.
#include "backend/account_service.h"
#include "backend/store/store.h"

#include <QHash>

#include <optional>

namespace fenk::backend {

class FileStore {
public:
    static constexpr qsizetype kMaxFileBytes = 64 * 1024 * 1024;
    // All files together stay under this.
    qsizetype maxTotalBytes = qsizetype(1) << 30;
    qsizetype totalBytes();

    FileStore(AccountService& accounts, Store& store) : accounts_(accounts), store_(store) {}
    // origin: the server's own origin, for the URLs it answers with.
    void install(RouteTable& routes, std::function<QString()> origin);

private:
    // Why an upload with this head is refused; nothing when it may go on.
    std::optional<HttpReply> refusal(const HttpRequest& r, qint64 bodyLength);
    HttpReply upload(const HttpRequest& r);
    HttpReply download(const HttpRequest& r);
    QString pathOf(const QString& id) const;

    AccountService& accounts_;
    Store& store_;
    std::function<QString()> origin_;
    QHash<QString, QByteArray> inMemory_;  // by id, while the store has no folder
    qsizetype totalBytes_ = -1;            // -1: not counted yet
};

}  // namespace fenk::backend
