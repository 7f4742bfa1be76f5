#include "backend/program/program_store.h"

#include "backend/bots/demo_bot.h"
#include "backend/program/local_server.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <stdexcept>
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
    RecordRows accounts{".accounts"}, sessions{".sessions"}, pub{".pub"};
    bool signIns = false;  // a device signed in or out since the last commit
};

// The accounts handed out for change since the last write: every other one
// is as stored (comparing all of them cost a commit 100 ms at 100,000 users).
void writeAccounts(Followed& followed, LocalServer& server) {
    const auto& all = server.accounts.accounts();
    for (const qsizetype at : server.accounts.takeHandedOut())
        if (at < all.size()) followed.accounts.writeOne(server.store, all[at].userID.toStdString(), accountRecord(all[at]));
}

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

void loadStored(LocalServer& server) {
    server.store.eachRecord(".accounts",
                            [&](const std::string&, const Json& record) { restoreAccount(record, server.accounts); });
    server.accounts.takeHandedOut();  // as stored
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
    if (!folder.isEmpty()) server.store.open(folder);
    Started out;
    if (server.store.initialized()) {
        out.source = Source::Store;
        loadStored(server);
        server.loadData();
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
        if (followed->signIns && !all) {  // a sign-in also marks the device known
            followed->sessions.write(s->store, sessionRows(s->accounts));
            writeAccounts(*followed, *s);
        }
        followed->signIns = false;
        if (!all) return;
        writeAccounts(*followed, *s);
        followed->sessions.write(s->store, sessionRows(s->accounts));
        followed->pub.write(s->store, pubRows(s->pub));
    });
}

}  // namespace fenk::backend::program_store
