#pragma once
// The per-user IM cache: one JSON file holding the conversation list and the
// recent messages of the chats opened last. Best effort: a damaged file reads
// as empty, failures are swallowed, writes go one at a time through a
// temporary file and a rename.
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace fenk {

class FileBackend {
public:
    explicit FileBackend(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }
    // None when the file does not exist; throws when it cannot be decoded as an object.
    QCoro::Task<std::optional<Json>> read();
    // Throws std::runtime_error when the file cannot be written.
    QCoro::Task<> write(Json data);
    QCoro::Task<> remove();

private:
    QString path_;
};

class LocalCache {
public:
    static constexpr int kMaxConversations = 200;
    static constexpr int kMaxMessages = 50;
    static constexpr int kMaxChats = 30;

    explicit LocalCache(FileBackend backend) : backend_(std::move(backend)) {}

    QCoro::Task<std::vector<Json>> loadConversations();
    QCoro::Task<std::vector<Json>> loadMessages(QString conversationID);
    QCoro::Task<> saveConversations(std::vector<Json> list);
    QCoro::Task<> saveMessages(QString conversationID, std::vector<Json> list);
    // Closes the cache for good and deletes its file.
    QCoro::Task<> clear();

    bool closed() const { return closed_; }
    const FileBackend& backend() const { return backend_; }

private:
    // Writes are done in full before a save returns, so they reach the disk
    // one at a time and in the order of the saves.
    Json& load();
    void persist();
    static std::vector<Json> maps(const Json& value);
    static Json clean(const std::vector<Json>& list);

    FileBackend backend_;
    std::optional<Json> data_;
    bool closed_ = false;
};

}  // namespace fenk
