/*
 * Keeps one JSON object in memory and mirrors it to a file. The first load or save reads the file
 * through the backend, and later calls work on the copy in memory. A save changes that copy and
 * then has persist() write the whole object, not just the changed part. After clear() saves are
 * ignored and loads find nothing.
 */
#include "im/session/local_cache.h"
#include "util/json_safe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <stdexcept>

#include <unistd.h>

namespace fenk {

QCoro::Task<std::optional<Json>> FileBackend::read() {
    QFile file(path_);
    if (!file.exists()) co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cache file cannot be read");
    const QByteArray bytes = file.readAll();
    Json data = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!data.is_object()) throw std::runtime_error("cache file is not an object");
    co_return data;
}

QCoro::Task<> FileBackend::write(Json data) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Serialised before the temporary file is opened, so text that cannot be dumped throws without
    // touching the disk.
    const std::string text = data.dump();
    // Written next to the file and renamed over it, so a crash never leaves half a file.
    const QString tmp = path_ + ".tmp";
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cache file cannot be written");
    const bool wrote = out.write(text.data(), qint64(text.size())) == qint64(text.size());
    // The data is forced to disk before the rename; otherwise the new name could survive a power
    // loss without its contents.
    const bool flushed = out.flush() && (out.handle() < 0 || ::fsync(out.handle()) == 0);
    out.close();
    if (!wrote || !flushed) {
        QFile::remove(tmp);
        throw std::runtime_error("cache file cannot be written");
    }
    std::error_code error;
    // QFile::rename refuses an existing target, whereas this one replaces it.
    std::filesystem::rename(QFile::encodeName(tmp).toStdString(),
                            QFile::encodeName(path_).toStdString(), error);  // replaces at once
    if (error) {
        QFile::remove(tmp);
        throw std::runtime_error("cache file cannot be renamed");
    }
    co_return;
}

QCoro::Task<> FileBackend::remove() {
    if (QFile::exists(path_)) QFile::remove(path_);
    co_return;
}

// Reads the file at most once. The empty object is set first, so after a missing or damaged file
// the cache starts empty and the file is not read again.
Json& LocalCache::load() {
    if (data_) return *data_;
    data_ = Json::object();
    try {
        auto reading = backend_.read();
        // read() finishes without suspending: it is plain file work.
        std::optional<Json> got;
        // Depends on read() not suspending: the result is written through a reference to a local,
        // which would be gone if the task went on after load() returned. An error inside stays in
        // the discarded task and leaves the result empty.
        [](QCoro::Task<std::optional<Json>> t, std::optional<Json>& out) -> QCoro::Task<> {
            out = co_await std::move(t);
        }(std::move(reading), got);
        if (got && got->is_object()) data_ = std::move(*got);
    } catch (...) {
    }
    return *data_;
}

std::vector<Json> LocalCache::maps(const Json& value) {
    std::vector<Json> out;
    if (!value.is_array()) return out;
    for (const auto& e : value)
        if (e.is_object()) out.push_back(e);
    return out;
}

// Sends each entry through text and back. An entry that cannot be dumped, such as one with invalid
// UTF-8, is dropped here alone instead of making the dump of the whole cache fail in persist().
Json LocalCache::clean(const std::vector<Json>& list) {
    Json out = Json::array();
    for (const auto& e : list) {
        try {
            Json copy = Json::parse(e.dump());
            if (copy.is_object()) out.push_back(std::move(copy));
        } catch (...) {
        }
    }
    return out;
}

QCoro::Task<std::vector<Json>> LocalCache::loadConversations() {
    const Json& data = load();
    co_return maps(jsafe::member(data, "conversations"));
}

QCoro::Task<std::vector<Json>> LocalCache::loadMessages(QString conversationID) {
    const Json& data = load();
    const Json msgs = jsafe::member(data, "msgs");
    if (!msgs.is_object()) co_return std::vector<Json>{};
    co_return maps(jsafe::member(msgs, conversationID.toStdString()));
}

QCoro::Task<> LocalCache::saveConversations(std::vector<Json> list) {
    if (closed_) co_return;
    load()["conversations"] = clean(list);
    persist();
}

// Replaces the chat's stored messages and marks the chat as the latest used. "chats" holds the IDs
// from the longest unused to the latest, and "msgs" holds the messages by ID.
QCoro::Task<> LocalCache::saveMessages(QString conversationID, std::vector<Json> list) {
    if (closed_) co_return;
    Json& data = load();
    const std::string id = conversationID.toStdString();
    Json msgs = data.contains("msgs") && data["msgs"].is_object() ? data["msgs"] : Json::object();
    // Keeps the end of the list: of 60 messages the first 10 go, so callers must pass the newest
    // last.
    if (list.size() > size_t(kMaxMessages)) list.erase(list.begin(), list.end() - kMaxMessages);
    msgs[id] = clean(list);
    Json chats = Json::array();
    if (data.contains("chats") && data["chats"].is_array())
        for (const auto& c : data["chats"])
            if (c.is_string() && c.get<std::string>() != id) chats.push_back(c);
    chats.push_back(id);
    // With 30 chats stored, a new one makes 31, and the front one goes together with its messages.
    while (chats.size() > size_t(kMaxChats)) {
        msgs.erase(chats.front().get<std::string>());
        chats.erase(chats.begin());
    }
    data["msgs"] = std::move(msgs);
    data["chats"] = std::move(chats);
    persist();
}

// Writes a separate copy. Errors are dropped, so the memory may be ahead of the file until a later
// save succeeds.
void LocalCache::persist() {
    Json copy;
    try {
        copy = Json::parse(data_->dump());
    } catch (...) {
        return;
    }
    if (closed_) return;
    try {
        auto writing = backend_.write(std::move(copy));
        [](QCoro::Task<> t) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
            }
        }(std::move(writing));
    } catch (...) {
    }
}

QCoro::Task<> LocalCache::clear() {
    // Set before the file is removed and not reset, so a save that comes later cannot create the
    // file again.
    closed_ = true;
    data_ = Json::object();
    try {
        auto removing = backend_.remove();
        co_await std::move(removing);
    } catch (...) {
    }
}

}  // namespace fenk
