#include "backend/store/store.h"

#include "backend/accounts/account_table.h"
#include "backend/moments/moment_post_table.h"
#include "backend/stories/story_table.h"

#include "engine/stall_watchdog.h"

#include <QDir>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <unordered_set>

namespace fenk::backend {

namespace {

// Route documents: "" for a kind kept whole, "/" + member for an object's member.
constexpr std::string_view kWhole = "";

std::string memberKey(std::string_view member) {
    std::string key(1, '/');
    key.append(member);
    return key;
}

size_t hashOf(const Json& value) {
    return std::hash<Json>{}(value);
}

// Room ahead of the members a kind holds, so the first additions do not grow it.
size_t withHeadroom(size_t n) {
    return n + n / 4 + 16;
}

// Grows a full object by doubling, moving its members (see reserveMoving).
void roomForOneMore(Json::object_t& members) {
    if (members.size() < members.capacity()) return;
    Json::object_t bigger;
    bigger.reserve(std::max<size_t>(16, members.capacity() * 2));
    for (auto& m : members) bigger.emplace_back(m.first, std::move(m.second));
    members.swap(bigger);
}

}  // namespace

void reserveMoving(Json& object, size_t n) {
    if (!object.is_object()) return;
    auto& members = object.get_ref<Json::object_t&>();
    if (n <= members.capacity()) return;
    Json::object_t bigger;
    bigger.reserve(n);
    for (auto& m : members) bigger.emplace_back(m.first, std::move(m.second));
    members.swap(bigger);
}

Store::Store(QObject* parent) : QObject(parent) {
    db_.open(QStringLiteral(":memory:"));
    schema();
    checkpoint_.setSingleShot(true);
    checkpoint_.setInterval(1000);
    // The store's own turns are the server's, not a UI's (a test or a demo
    // world hosts it on the widgets' thread).
    connect(&checkpoint_, &QTimer::timeout, this, [this] {
        const StallWatchdog::Elsewhere serving;
        if (!inTransaction_ && !folder_.isEmpty()) db_.exec("PRAGMA wal_checkpoint(PASSIVE)");
    });
    sync_.setSingleShot(true);
    sync_.setInterval(1000);
    connect(&sync_, &QTimer::timeout, this, [this] {
        const StallWatchdog::Elsewhere serving;
        syncNow();
    });
}

void Store::requestSync(qint64 upTo) {
    if (!syncer_) return;
    requested_ = std::max(requested_, upTo);
    syncer_->request(upTo);
}

void Store::syncNow() {
    if (!unsynced_) return;
    unsynced_ = false;
    requestSync(commits_);
}

void Store::whenSynced(std::function<void()> fn) {
    if (!syncer_ || synced_ >= commits_) {
        fn();
        return;
    }
    durable_.emplace_back(commits_, std::move(fn));
    syncNow();  // a light commit's changes are waited for now
}

void Store::logSynced(qint64 upTo) {
    synced_ = std::max(synced_, upTo);
    while (!durable_.empty() && durable_.front().first <= synced_) {
        auto fn = std::move(durable_.front().second);
        durable_.pop_front();
        fn();
    }
    // What turns held while this sync ran is committed now, for the next one
    // (after the answers above: a link's answers keep their order).
    if (!committing_ && !syncRunning() && (pending() || !waiting_.empty())) commit();
}

Store::~Store() {
    // What is still open is kept; nothing waits for it any more, and the
    // owners of the flushed records are gone.
    waiting_.clear();
    durable_.clear();
    flushers_.clear();
    try {
        if (pending()) commit();
        syncer_.reset();  // its last syncs done
        // The last connection to close copies the log into the database and
        // removes it: with syncs, as the checkpoint thread's copies are. A
        // checkpoint syncs the log before it copies it (what light commits left).
        if (!folder_.isEmpty()) db_.exec("PRAGMA synchronous=NORMAL");
        if (unsynced_) db_.exec("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const std::exception&) {
    }
}

void Store::open(const QString& folder) {
    if (!QDir().mkpath(folder) || !QDir().mkpath(folder + QStringLiteral("/files")))
        throw std::runtime_error("cannot make the folder " + folder.toStdString());
    checkpointer_.reset();
    if (syncer_) {
        syncer_.reset();  // its last syncs done
        logSynced(commits_);
    }
    if (!folder_.isEmpty()) db_.exec("PRAGMA synchronous=NORMAL");  // closed with syncs (see ~Store)
    db_.open(folder + QStringLiteral("/store.db"));
    folder_ = folder;
    written_.clear();
    touched_.clear();
    allTouched_ = false;
    inTransaction_ = false;
    schema();
    checkpointer_ = std::make_unique<WalCheckpointer>(folder + QStringLiteral("/store.db"));
    synced_ = requested_ = commits_;
    syncer_ = std::make_unique<LogSyncer>(folder + QStringLiteral("/store.db-wal"), this,
                                          [this](qint64 upTo) { logSynced(upTo); });
}

void Store::schema() {
    // WAL: a commit that returned survives a crash of the process; the log
    // syncer makes it survive one of the machine before it is answered.
    // The checkpoint thread copies the log into the database, syncing the log
    // first and the database after, on a connection of its own. This one
    // never syncs: at NORMAL it synced the log's new header each time the log
    // started over, on the loop (10 to 60 ms behind a send on a busy disk),
    // and the log syncer's sync covers the header with the frames anyway. So
    // it never checkpoints either (it would copy without syncs).
    db_.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA wal_autocheckpoint=0;");
    db_.exec(
        "CREATE TABLE IF NOT EXISTS docs(kind TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
        " PRIMARY KEY(kind, key));"
        "CREATE TABLE IF NOT EXISTS messages(conv TEXT NOT NULL, seq INTEGER NOT NULL,"
        " client_id TEXT NOT NULL, send_id TEXT NOT NULL, body TEXT NOT NULL, PRIMARY KEY(conv, seq));"
        "CREATE INDEX IF NOT EXISTS messages_by_client ON messages(client_id);"
        // Live notes: accepted edits appended one row each, and each client's last one.
        "CREATE TABLE IF NOT EXISTS note_ops(note TEXT NOT NULL, v INTEGER NOT NULL, at INTEGER NOT NULL,"
        " user TEXT NOT NULL, cid TEXT NOT NULL, delta TEXT NOT NULL, PRIMARY KEY(note, v));"
        "CREATE TABLE IF NOT EXISTS note_clients(note TEXT NOT NULL, cid TEXT NOT NULL, v INTEGER NOT NULL,"
        " PRIMARY KEY(note, cid));");
    // Moment posts, read by the page.
    MomentPostTable::prepare(db_);
    db_.exec(StoryTable::schema());
    db_.exec(AccountTable::schema());
}

bool Store::initialized() {
    auto& q = db_.cached("SELECT 1 FROM docs WHERE kind='.meta' AND key='initialized'");
    const bool yes = q.step();
    q.reset();
    return yes;
}

void Store::markInitialized() {
    put(".meta", "initialized", true);
}

void Store::begin() {
    if (inTransaction_) return;
    db_.exec("BEGIN");
    inTransaction_ = true;
    scheduleCommit();
}

void Store::scheduleCommit() {
    if (scheduled_) return;
    scheduled_ = true;
    // At the end of this turn: what arrived together is committed together.
    QMetaObject::invokeMethod(this, [this] {
        const StallWatchdog::Elsewhere serving;  // the server's turn, not a UI's
        scheduled_ = false;
        commitTurn(true);
    }, Qt::QueuedConnection);
}

void Store::touch(std::string_view kind) {
    touched_[std::string(kind)].clear();
    touched_[std::string(kind)].push_back({});  // a whole-kind mark
    scheduleCommit();
}

void Store::touch(std::string_view kind, std::string_view key) {
    auto& keys = touched_[std::string(kind)];
    keys.push_back(memberKey(key));
    scheduleCommit();
}

void Store::touchAll() {
    allTouched_ = true;
    scheduleCommit();
}

Json& Store::edit(std::string_view kind, std::string_view key) {
    const std::string kindName(kind), member(key);
    if (!data_.contains(kindName)) roomForOneMore(data_.get_ref<Json::object_t&>());
    Json& all = data_[kindName];
    if (!all.is_object()) all = Json::object();
    touch(kind, key);
    KindRows& k = rowsOf(kindName);
    if (!k.keyed) {
        if (!all.contains(member)) roomForOneMore(all.get_ref<Json::object_t&>());
        return all[member];
    }
    if (Json* m = keyedMember(k, all, member)) return *m;
    // New: appended without the ordered object's lookup, a scan of every member.
    auto& members = all.get_ref<Json::object_t&>();
    roomForOneMore(members);
    members.emplace_back(member, Json());
    k.base = members.data();  // the places are positions: a move of the storage keeps them
    k.count = members.size();
    k.place[member] = members.size() - 1;
    return members.back().second;
}

std::string Store::drop(std::string_view kind, std::string_view key) {
    const std::string kindName(kind), member(key);
    touch(kind, key);
    const auto it = data_.find(kindName);
    if (it == data_.end() || !it->is_object()) return {};
    KindRows& k = rowsOf(kindName);
    if (!k.keyed) {
        it->erase(member);
        return {};
    }
    if (!keyedMember(k, *it, member)) return {};
    auto& members = it->get_ref<Json::object_t&>();
    const size_t at = k.place[member];
    k.place.erase(member);
    std::string moved;
    if (at + 1 != members.size()) {
        // The last member fills the hole: nothing after it shifts.
        auto* hole = members.data() + at;
        moved = members.back().first;
        hole->~pair();
        new (hole) Json::object_t::value_type{std::move(members.back())};
        k.place[moved] = at;
    }
    members.pop_back();
    k.base = members.data();
    k.count = members.size();
    return moved;
}

Json Store::takeKind(std::string_view kind) {
    const std::string kindName(kind);
    Json out;
    if (const auto it = data_.find(kindName); it != data_.end()) {
        out = std::move(*it);
        *it = Json::object();  // kept in place: erasing it would move the kinds after it
    }
    begin();
    db_.cached("DELETE FROM docs WHERE kind=?1").bind(1, kindName).run();
    KindRows& k = rowsOf(kindName);
    k.rows.clear();
    k.place.clear();
    k.base = nullptr;
    k.count = 0;
    k.synced = true;
    touched_.erase(kindName);
    return out;
}

void Store::keepKeyed(std::string_view kind) {
    keyedKinds_.insert(std::string(kind));
    if (const auto it = written_.find(std::string(kind)); it != written_.end()) it->second.keyed = true;
}

Store::KindRows& Store::rowsOf(const std::string& kind) {
    const auto [it, made] = written_.try_emplace(kind);
    if (made) it->second.keyed = keyedKinds_.count(kind) > 0;
    return it->second;
}

void Store::placeAll(KindRows& k, Json::object_t& members) {
    k.place.clear();
    k.place.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i) k.place.emplace(members.data()[i].first, i);
    k.base = members.data();
    k.count = members.size();
}

Json* Store::keyedMember(KindRows& k, Json& all, const std::string& member) {
    auto& members = all.get_ref<Json::object_t&>();
    // Members added or removed behind the store (the kind replaced whole, say).
    if (members.data() != k.base || members.size() != k.count) placeAll(k, members);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto p = k.place.find(member);
        if (p != k.place.end() && p->second < members.size() && members.data()[p->second].first == member)
            return &members.data()[p->second].second;
        // A member found elsewhere than placed, or one appended behind the
        // store in place of a removed one: placed again, once.
        const bool moved = p != k.place.end() || (!members.empty() && members.back().first == member);
        if (!moved || attempt > 0) break;
        placeAll(k, members);
    }
    return nullptr;
}

void Store::writeKeyed(const std::string& kind, KindRows& k) {
    // Written whole: on a first start, or when a route touched the kind
    // whole; every later commit writes only what was touched.
    begin();
    db_.cached("DELETE FROM docs WHERE kind=?1").bind(1, kind).run();
    const auto it = data_.find(kind);
    if (it != data_.end() && it->is_object()) {
        for (auto m = it->begin(); m != it->end(); ++m) writeRow(kind, memberKey(m.key()), &m.value());
        placeAll(k, it->get_ref<Json::object_t&>());
    } else if (it != data_.end()) {
        writeRow(kind, std::string(kWhole), &*it);
    }
    k.rows.clear();
    k.synced = true;
}

void Store::writeRow(const std::string& kind, const std::string& key, const Json* value) {
    begin();
    if (value) {
        db_.cached("INSERT INTO docs(kind, key, value) VALUES(?1, ?2, ?3)"
                   " ON CONFLICT(kind, key) DO UPDATE SET value=excluded.value")
            .bind(1, kind).bind(2, key).bind(3, value->dump()).run();
    } else {
        db_.cached("DELETE FROM docs WHERE kind=?1 AND key=?2").bind(1, kind).bind(2, key).run();
    }
}

void Store::writeTouchedKeyed(const std::string& kind, KindRows& k, Json& all, const std::vector<std::string>& keys) {
    std::unordered_set<std::string_view> done;
    for (const std::string& key : keys) {  // "/" + member
        if (!done.insert(key).second) continue;
        // Written as it is, unchanged or not: no hash is kept to tell.
        writeRow(kind, key, keyedMember(k, all, key.substr(1)));
    }
}

void Store::writeKind(const std::string& kind) {
    KindRows& k = rowsOf(kind);
    if (k.keyed) {
        writeKeyed(kind, k);
        return;
    }
    auto& rows = k.rows;
    std::unordered_map<std::string, size_t> now;
    const auto it = data_.find(kind);
    if (it != data_.end() && it->is_object()) {
        for (auto m = it->begin(); m != it->end(); ++m) now.emplace(memberKey(m.key()), hashOf(m.value()));
    } else if (it != data_.end()) {
        now.emplace(std::string(kWhole), hashOf(*it));
    }
    for (const auto& [key, hash] : now) {
        const auto was = rows.find(key);
        if (was != rows.end() && was->second == hash) continue;
        writeRow(kind, key, key.empty() ? &*it : &(*it)[key.substr(1)]);
    }
    for (const auto& [key, hash] : rows)
        if (!now.count(key)) writeRow(kind, key, nullptr);
    rows = std::move(now);
}

void Store::commitTurn(bool mayHold) {
    if (committing_) return;
    committing_ = true;
    bool light = std::exchange(light_, false);
    try {
        const bool all = allTouched_;
        for (auto& f : flushers_) f(all);
        // Only when nothing but the light request's own rows is written (a
        // flusher that wrote opened the transaction).
        light = light && !all && !inTransaction_ && !folder_.isEmpty();
        // A keyed kind in step with the database is left to its touches.
        const auto compared = [this](const std::string& kind) {
            const KindRows& k = rowsOf(kind);
            return !k.keyed || !k.synced;
        };
        if (all) {
            for (auto it = data_.begin(); it != data_.end(); ++it)
                if (compared(it.key())) writeKind(it.key());
            std::vector<std::string> gone;
            for (const auto& [kind, rows] : written_)
                if (!data_.contains(kind)) gone.push_back(kind);
            for (const auto& kind : gone) writeKind(kind);
        }
        for (auto& [kind, keys] : touched_) {
            if (all && compared(kind)) continue;  // written above
            const bool whole = std::find(keys.begin(), keys.end(), std::string()) != keys.end();
            const auto it = data_.find(kind);
            KindRows& k = rowsOf(kind);
            auto& rows = k.rows;
            if (whole || it == data_.end() || !it->is_object() || rows.count(std::string(kWhole))) {
                writeKind(kind);
                continue;
            }
            if (k.keyed) {
                writeTouchedKeyed(kind, k, *it, keys);
                continue;
            }
            for (const std::string& key : keys) {
                const auto m = it->find(key.substr(1));
                if (m == it->end()) {
                    if (rows.erase(key)) writeRow(kind, key, nullptr);
                    continue;
                }
                const size_t h = hashOf(*m);
                const auto was = rows.find(key);
                if (was != rows.end() && was->second == h) continue;
                writeRow(kind, key, &*m);
                rows[key] = h;
            }
        }
        touched_.clear();
        allTouched_ = false;
        lastWrote_ = inTransaction_ && !light;
        if (mayHold && inTransaction_ && !light && syncRunning()) {
            committing_ = false;
            return;  // held, with what waits for it, until the running sync ends
        }
        if (inTransaction_) {
            db_.exec("COMMIT");
            inTransaction_ = false;
            ++commits_;
            if (checkpointer_)
                checkpointer_->committed();
            else
                checkpoint_.start();
            if (light) {
                unsynced_ = true;
                if (!sync_.isActive()) sync_.start();
            } else {
                unsynced_ = false;  // a full commit's sync covers the whole log
                requestSync(commits_);
            }
        }
    } catch (const std::exception& e) {
        // Nothing of this turn may be answered as stored.
        std::fprintf(stderr, "fenk-backend: cannot store: %s\n", e.what());
        std::fflush(stderr);
        std::_Exit(3);
    }
    committing_ = false;
    std::vector<std::function<void()>> ready;
    ready.swap(waiting_);
    for (auto& fn : ready) {
        if (light)
            fn();  // counters only: not kept waiting for the disk
        else
            whenSynced(std::move(fn));
    }
}

void Store::afterCommit(std::function<void()> fn) {
    if (!pending() && waiting_.empty() && !committing_) {
        whenSynced(std::move(fn));
        return;
    }
    waiting_.push_back(std::move(fn));
    scheduleCommit();
}

void Store::loadDocs() {
    data_ = Json::object();
    written_.clear();
    for (const std::string& kind : keyedKinds_) rowsOf(kind).synced = true;  // none stored is in step too
    // Each kind's members are counted first and room made for them: appended
    // one by one, a kind's members were copied whole at every doubling.
    std::unordered_map<std::string, size_t> counts;
    {
        auto& c = db_.cached("SELECT kind, count(*) FROM docs WHERE substr(kind, 1, 1) <> '.' GROUP BY kind");
        while (c.step()) counts[c.text(0)] = size_t(c.integer(1));
        c.reset();
    }
    data_.get_ref<Json::object_t&>().reserve(withHeadroom(counts.size()) + 256);
    auto& q = db_.cached("SELECT kind, key, value FROM docs WHERE substr(kind, 1, 1) <> '.' ORDER BY rowid");
    KindRows* last = nullptr;
    std::string lastKind;
    while (q.step()) {
        const std::string kind = q.text(0), key = q.text(1);
        Json value = Json::parse(q.text(2), nullptr, false);
        if (value.is_discarded()) continue;
        if (!last || kind != lastKind) {
            last = &rowsOf(kind);
            lastKind = kind;
        }
        if (!last->keyed) last->rows[key] = hashOf(value);
        if (key.empty()) {
            data_[kind] = std::move(value);
        } else {
            Json& all = data_[kind];
            if (!all.is_object()) {
                all = Json::object();
                all.get_ref<Json::object_t&>().reserve(withHeadroom(counts[kind]));
            }
            // The keys are unique (the table's key): appended without the
            // ordered object's lookup, which is a scan and made a start over a
            // million posts quadratic.
            all.get_ref<Json::object_t&>().emplace_back(key.substr(1), std::move(value));
        }
    }
    q.reset();
    // Placed now rather than by the first change of each: a million posts.
    for (const std::string& kind : keyedKinds_)
        if (const auto it = data_.find(kind); it != data_.end() && it->is_object())
            placeAll(rowsOf(kind), it->get_ref<Json::object_t&>());
}

void Store::put(std::string_view kind, std::string_view key, const Json& value) {
    writeRow(std::string(kind), std::string(key), &value);
}

void Store::erase(std::string_view kind, std::string_view key) {
    writeRow(std::string(kind), std::string(key), nullptr);
}

std::optional<Json> Store::record(std::string_view kind, std::string_view key) {
    auto& q = db_.cached("SELECT value FROM docs WHERE kind=?1 AND key=?2");
    q.bind(1, kind).bind(2, key);
    std::optional<Json> out;
    if (q.step()) {
        Json value = Json::parse(q.text(0), nullptr, false);
        if (!value.is_discarded()) out = std::move(value);
    }
    q.reset();
    return out;
}

void Store::eachRecord(std::string_view kind,
                       const std::function<void(const std::string& key, const Json& value)>& visit) {
    auto& q = db_.cached("SELECT key, value FROM docs WHERE kind=?1 ORDER BY rowid");
    q.bind(1, kind);
    while (q.step()) {
        const Json value = Json::parse(q.text(1), nullptr, false);
        if (!value.is_discarded()) visit(q.text(0), value);
    }
    q.reset();
}

std::vector<std::pair<std::string, Json>> Store::records(std::string_view kind) {
    std::vector<std::pair<std::string, Json>> out;
    auto& q = db_.cached("SELECT key, value FROM docs WHERE kind=?1 ORDER BY rowid");
    q.bind(1, kind);
    while (q.step()) {
        Json value = Json::parse(q.text(1), nullptr, false);
        if (!value.is_discarded()) out.emplace_back(q.text(0), std::move(value));
    }
    q.reset();
    return out;
}

}  // namespace fenk::backend
