#pragma once
// The IM server's file upload: POST "/im-api/third/upload?name=<file name>"
// with the IM token in the "token" header and the file as the body answers
// {"errCode": 0, "data": {"url"}}; GET of that URL gives the bytes back, with
// the content type of its name and single byte ranges (206). The URL holds a
// random 128-bit id, so only those it was given find the file; a private
// file (markPrivate) needs its uploader's token as well. Files are kept on
// disk under the store's folder ("files/<id>", synced before the answer)
// with their name, size and uploader in the store; a store in memory keeps
// them in memory. An upload may be as large as the public configuration's
// "upload" limit of its kind (by the name's type): imageMB for pictures,
// videoMB for videos, fileMB for anything else (defaults 20, 200, 200 MiB).
// Bodies are written to disk as they arrive; one user has at most
// kMaxUploadsPerUser uploads under way (one more is refused with 1001).
#include "backend/accounts/account_service.h"
#include "backend/store/store.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace fenk::backend {

class FileStore {
public:
    // No upload body is read beyond this, whatever the configuration says.
    static constexpr qsizetype kMaxFileBytes = qsizetype(1) << 30;
    static constexpr int kMaxUploadsPerUser = 3;
    // All files together stay under this.
    qsizetype maxTotalBytes = qsizetype(1) << 30;
    qsizetype totalBytes();

    FileStore(AccountService& accounts, Store& store) : accounts_(accounts), store_(store) {}
    // origin: the server's own origin, for the URLs it answers with.
    void install(RouteTable& routes, std::function<QString()> origin);
    // The public configuration (its "upload" limits); none: the defaults.
    std::function<Json()> config;
    // The largest upload of a file of that name, in bytes.
    qint64 limitFor(const QString& name) const;
    // Makes a file private (a vault's sealed file): from then on only its
    // uploader's token ("token" header or "Authorization: Bearer") fetches it;
    // anyone else is answered as if there were no such file.
    void markPrivate(const QString& id);
    // Forgets the file (its bytes and its record); false when there is none.
    bool remove(const QString& id);

private:
    // Why an upload with this head is refused; nothing when it may go on.
    std::optional<HttpReply> refusal(const HttpRequest& r, qint64 bodyLength);
    // Counts an upload under way for its user; a refusal past the limit.
    std::optional<HttpReply> admit(HttpRequest& head);
    HttpReply upload(const HttpRequest& r);
    HttpReply download(const HttpRequest& r);
    QString pathOf(const QString& id) const;

    AccountService& accounts_;
    Store& store_;
    std::function<QString()> origin_;
    QHash<QString, QByteArray> inMemory_;  // by id, while the store has no folder
    qsizetype totalBytes_ = -1;            // -1: not counted yet
    QHash<QString, int> uploading_;        // uploads under way, by user
    // Tickets of uploads under way may outlive this store (their connections).
    std::unique_ptr<QObject> guard_ = std::make_unique<QObject>();
};

}  // namespace fenk::backend
