#include "backend/program/program_store.h"

#include "backend/bots/demo_bot.h"
#include "backend/program/local_server.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unordered_map>

namespace fenk::backend::program_store {

namespace {

// Rows of one kind of record written only when their value changed.
class RecordRows {
public:
    explicit RecordRows(std::string kind) : kind_(std::move(kind)) {}

    // Loads what the store holds (so an unchanged row is not written again).
    void known(Store& store) {
        for (const auto& [key, value] : store.records(kind_)) rows_[key] = std::hash<Json>{}(value);
    }
    // Writes the rows of now that changed and erases those gone.
    void write(Store& store, const std::vector<std::pair<std::string, Json>>& now) {
        if (!loaded_) known(store);
        loaded_ = true;
        std::unordered_map<std::string, size_t> next;
        for (const auto& [key, value] : now) {
            const size_t h = std::hash<Json>{}(value);
            next[key] = h;
            const auto was = rows_.find(key);
            if (was == rows_.end() || was->second != h) store.put(kind_, key, value);
        }
        for (const auto& [key, h] : rows_)
            if (!next.count(key)) store.erase(kind_, key);
        rows_ = std::move(next);
    }
    // Writes one row when it differs from what was last written of it (one
    // never written since the start is written as it is).
    void writeOne(Store& store, const std::string& key, const Json& value) {
        const size_t h = std::hash<Json>{}(value);
        const auto [was, made] = rows_.try_emplace(key, h);
        if (!made && was->second == h) return;
        was->second = h;
        store.put(kind_, key, value);
    }

private:
    std::string kind_;
    bool loaded_ = false;
    std::unordered_map<std::string, size_t> rows_;
};

struct Followed {
    RecordRows sessions{".sessions"}, pub{".pub"};
    bool signIns = false;  // a device signed in or out since the last commit
};

std::vector<std::pair<std::string, Json>> sessionRows(const AccountService& accounts) {
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& s : accounts.sessions().all()) out.emplace_back(s.imToken.toStdString(), sessionRecord(s));
    return out;
}

std::vector<std::pair<std::string, Json>> pubRows(const PublicService& pub) {
    Json packs = Json::object();
    for (auto it = pub.packs.constBegin(); it != pub.packs.constEnd(); ++it) packs[it.key().toStdString()] = it.value();
    return {{"config", pub.config}, {"packs", packs}};
}

// Older programs kept each account as a record among the documents, all
// read at every start: they move to the accounts table once, in the start's
// transaction, in the order they were kept.
void moveAccountRecords(LocalServer& server) {
    auto& any = server.store.db().cached("SELECT 1 FROM docs WHERE kind='.accounts' LIMIT 1");
    const bool some = any.step();
    any.reset();
    if (!some) return;
    server.store.begin();
    server.store.eachRecord(".accounts",
                            [&](const std::string&, const Json& record) { restoreAccount(record, server.accounts); });
    server.store.db().cached("DELETE FROM docs WHERE kind='.accounts'").run();
}

// What loading parsed and let go of (records read one at a time, a move of
// old rows) stays with the process unless handed back: tens of megabytes
// resident at rest.
void giveBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void loadStored(LocalServer& server) {
    moveAccountRecords(server);
    for (const auto& [key, record] : server.store.records(".pub")) {
        if (key == "config" && record.is_object()) server.pub.config = record;
        if (key == "packs" && record.is_object())
            for (auto it = record.begin(); it != record.end(); ++it)
                if (it->is_object()) server.pub.packs.insert(QString::fromStdString(it.key()), *it);
    }
    server.store.loadDocs();
    for (const auto& [key, record] : server.store.records(".sessions"))
        if (auto s = sessionOf(record)) server.accounts.restoreSession(*s);
}

}  // namespace

QString folderFor(const QString& statePath) {
    if (statePath.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) return statePath.chopped(5);
    return statePath;
}

Started start(LocalServer& server, const QString& folder, const QString& oldStateFile, const QString& seedFile) {
    if (!folder.isEmpty()) {
        server.store.open(folder);
        server.keepAccountsInStore();
    }
    Started out;
    if (server.store.initialized()) {
        out.source = Source::Store;
        loadStored(server);
        server.loadData();
        giveBackFreedMemory();
        return out;
    }
    // A first start: everything read here is written as one commit.
    if (!oldStateFile.isEmpty() && QFileInfo::exists(oldStateFile)) {
        out.source = Source::Imported;
        out.from = oldStateFile;
        QString why;
        auto state = readJsonFile(oldStateFile, &why);
        if (!state) throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(oldStateFile, why).toStdString());
        try {
            restoreState(*state, server.accounts, server.pub, server.data);
        } catch (const std::exception& e) {
            throw std::runtime_error(QStringLiteral("%1 is malformed: %2").arg(oldStateFile, e.what()).toStdString());
        }
    } else if (!seedFile.isEmpty()) {
        out.source = Source::Seed;
        out.from = seedFile;
        QString why;
        auto seed = readJsonFile(seedFile, &why);
        if (!seed) throw std::runtime_error(QStringLiteral("cannot read seed %1: %2").arg(seedFile, why).toStdString());
        try {
            out.demo = applySeed(*seed, server.accounts, server.pub, server.data);
        } catch (const std::exception& e) {
            throw std::runtime_error(QStringLiteral("%1 is malformed: %2").arg(seedFile, e.what()).toStdString());
        }
    }
    if (out.source != Source::Nothing) demo_bot::addTo(server);
    server.loadData();
    // Read once: the store holds it now; the file stays beside it, renamed.
    if (out.source == Source::Imported) {
        const QString done = oldStateFile + QStringLiteral(".imported");
        QFile::remove(done);
        QFile::rename(oldStateFile, done);
    }
    giveBackFreedMemory();
    return out;
}

void follow(LocalServer& server) {
    auto followed = std::make_shared<Followed>();
    LocalServer* s = &server;
    server.accounts.onSessionsChanged = [s, followed] {
        followed->signIns = true;
        s->store.begin();  // committed before the answer that hands out or ends the tokens
    };
    server.store.addFlusher([s, followed](bool all) {
        for (const QString& id : s->im.takeChanged()) s->store.put(".conv", id.toStdString(), s->im.stateOf(id));
        // The accounts a request changed (a sign-in marks its device known);
        // none is held past the commit.
        s->accounts.release();
        if (followed->signIns && !all) followed->sessions.write(s->store, sessionRows(s->accounts));
        followed->signIns = false;
        if (!all) return;
        followed->sessions.write(s->store, sessionRows(s->accounts));
        followed->pub.write(s->store, pubRows(s->pub));
    });
}

}  // namespace fenk::backend::program_store
