// Three live sessions against the real back end edit one note at random at
// once: tokens typed, formatted and deleted, posts that fail (before they
// reach the server, with the reply lost after it accepted, or refused for a
// passing reason) and one stream cut by the server. After a short quiet time
// every session holds the server's document, and every token typed and not
// deleted is there exactly once.
#include "engine/fake_clock.h"
#include "notes/delta/delta_algebra.h"
#include "notes/live/collab.h"
#include "notes/live/note_live.h"
#include "backend/raw_connection.h"
#include "notes_world.h"

#include <QRegularExpression>

#include <random>
#include <set>

using namespace fenk;
using namespace fenk::notes;

namespace {

// Fails a share of posts in the three ways a post can fail.
class FlakyTransport : public LiveTransport {
public:
    FlakyTransport(std::shared_ptr<LiveTransport> inner, unsigned seed) : inner_(std::move(inner)), rng_(seed) {}
    int failPercent = 5;
    int failures = 0;

    std::unique_ptr<LiveSubscription> connect(const QString& noteID, const QString& cid,
                                              std::optional<qint64> since,
                                              LiveStreamHandlers handlers) override {
        return inner_->connect(noteID, cid, since, std::move(handlers));
    }
    QCoro::Task<void> postOps(QString noteID, qint64 base, Delta delta, QString cid) override {
        const int roll = int(rng_() % 100);
        auto inner = inner_;
        if (roll >= failPercent) {
            co_await inner->postOps(noteID, base, delta, cid);
            co_return;
        }
        ++failures;
        switch (rng_() % 3) {
        case 0: throw std::runtime_error("lost before it reached the server");
        case 1: throw OpsRetry();
        default:
            co_await inner->postOps(noteID, base, delta, cid);
            throw std::runtime_error("the reply was lost");
        }
    }
    QCoro::Task<void> presence(QString noteID, QString cid, std::optional<NoteSel> sel) override {
        return inner_->presence(noteID, cid, sel);
    }
    QCoro::Task<qint64> version(QString noteID) override { return inner_->version(noteID); }

private:
    std::shared_ptr<LiveTransport> inner_;
    std::mt19937 rng_;
};

QString plainOf(const Delta& doc) {
    QString out;
    for (const DeltaOp& op : doc.ops()) out += op.text;
    return out;
}

struct Editor {
    QString name;
    std::unique_ptr<api::BizApi> api;
    std::shared_ptr<FlakyTransport> transport;
    std::unique_ptr<NoteLive> live;
    Delta doc;
    bool loaded = false;
    int resets = 0;
    int typed = 0;
};

// A random edit on whole tokens: type one, delete one or format one.
Delta randomEdit(std::mt19937& rng, Editor& e, std::set<QString>& typed, std::set<QString>& deleted) {
    static const QRegularExpression token(QStringLiteral("\\[[^\\]]*\\]"));
    const QString text = plainOf(e.doc);
    std::vector<std::pair<qint64, qint64>> tokens;  // start, length
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        tokens.push_back({m.capturedStart(), m.capturedLength()});
    }
    const int what = int(rng() % 100);
    if (what < 70 || tokens.empty()) {
        const QString name = QStringLiteral("[%1%2%3]").arg(e.name).arg(e.typed++).arg(rng() % 4 == 0 ? "😀" : "");
        typed.insert(name);
        const size_t slot = rng() % (tokens.size() + 1);
        const qint64 at = slot == 0 ? 0 : tokens[slot - 1].first + tokens[slot - 1].second;
        return Delta().retain(at).insert(name);
    }
    const auto& [start, length] = tokens[rng() % tokens.size()];
    if (what < 85) {
        deleted.insert(text.mid(start, length));
        return Delta().retain(start).remove(length);
    }
    return Delta().retain(start).retain(length, rng() % 2 ? Json{{"bold", true}} : Json{{"bold", nullptr}}).chop();
}

}  // namespace

TEST(LiveNotesShow, ThreeSessionsConvergeThroughFailuresAndAReconnect) {
    // 500 edits a session; the sanitizer build may ask for fewer.
    const int editsEach = qEnvironmentVariableIntValue("FENK_SHOW_EDITS") > 0
                              ? qEnvironmentVariableIntValue("FENK_SHOW_EDITS")
                              : 500;
    ScopedFakeClock time;
    test::NotesWorld world;
    const QString note = world.makeNote(QStringLiteral("\n"));
    world.server.store.edit("notes", note.toStdString())["access"]["users"] =
        Json::array({{{"id", "u_bob"}, {"role", "edit"}}, {{"id", "u_carol"}, {"role", "edit"}}});

    std::vector<std::unique_ptr<Editor>> editors;
    const char* users[] = {"u_alice", "u_bob", "u_carol"};
    for (int i = 0; i < 3; ++i) {
        auto e = std::make_unique<Editor>();
        e->name = QString(QChar('a' + i));
        e->api = world.bizOf(users[i]);
        e->transport = std::make_shared<FlakyTransport>(std::make_shared<BizLiveTransport>(*e->api), 100u + unsigned(i));
        Editor* self = e.get();
        NoteLive::Callbacks cb;
        cb.onDoc = [self](const Delta& d, bool) {
            self->doc = d;
            self->loaded = true;
        };
        cb.onRemote = [self](const Delta& d, const LiveOp&) { self->doc = compose(self->doc, d); };
        cb.onReset = [self] { ++self->resets; };
        e->live = std::make_unique<NoteLive>(newEditorCid(), note, e->transport, cb);
        e->live->start();
        editors.push_back(std::move(e));
    }
    ASSERT_TRUE(test::waitUntil([&] {
        return std::all_of(editors.begin(), editors.end(), [](const auto& e) { return e->live->connected(); });
    }));

    std::mt19937 rng(63);
    std::set<QString> typed, deleted;
    int made = 0;
    bool cut = false;
    const int total = editsEach * 3;
    while (made < total) {
        Editor& e = *editors[rng() % 3];
        if (e.loaded) {
            const Delta edit = randomEdit(rng, e, typed, deleted);
            e.doc = compose(e.doc, edit);
            e.live->local(edit);
            ++made;
        }
        if (!cut && made >= total / 2) {
            cut = true;
            // The server drops bob's stream: he resumes after the back-off.
            for (const auto& c : world.server.http.rawConnections())
                if (c && c->request().target.contains(editors[1]->live->cid().toUtf8())) c->abort();
        }
        time.clock.advance(qint64(rng() % 20));
        QCoreApplication::processEvents();
    }

    // Quiet: no more edits or failures; let everything settle.
    for (auto& e : editors) e->transport->failPercent = 0;
    qint64 quietMs = 0;
    auto settled = [&] {
        const Delta server = world.serverDoc(note);
        const qint64 version = world.serverVersion(note);
        return std::all_of(editors.begin(), editors.end(), [&](const auto& e) {
            return e->live->connected() && !e->live->ot().outstanding && e->live->ot().rev == version &&
                   e->doc == server;
        });
    };
    // Fake time follows real time roughly: 50 ms for every ten rounds of events.
    int rounds = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        if (settled()) return true;
        if (++rounds % 10 == 0) {
            time.clock.advance(50);
            quietMs += 50;
        }
        return false;
    }, 120'000));
    EXPECT_LE(quietMs, 5'000) << "settled within 5 s of quiet";

    int failures = 0;
    for (const auto& e : editors) {
        EXPECT_EQ(e->resets, 0) << e->name.toStdString() << " lost unaccepted edits";
        failures += e->transport->failures;
    }
    EXPECT_GT(failures, 0);
    RecordProperty("failedPosts", failures);
    RecordProperty("revisions", int(world.serverVersion(note)));
    RecordProperty("quietMs", int(quietMs));
    RecordProperty("typed", int(typed.size()));
    RecordProperty("deleted", int(deleted.size()));
    EXPECT_TRUE(cut);

    // Every token typed and not deleted is there once; nothing else is.
    static const QRegularExpression token(QStringLiteral("\\[[^\\]]*\\]"));
    std::map<QString, int> seen;
    for (auto it = token.globalMatch(plainOf(world.serverDoc(note))); it.hasNext();) ++seen[it.next().captured()];
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name.toStdString() << " doubled";
    for (const QString& name : typed)
        if (!deleted.count(name)) { EXPECT_EQ(seen.count(name), 1u) << name.toStdString() << " lost"; }
    for (const QString& name : deleted) EXPECT_EQ(seen.count(name), 0u) << name.toStdString() << " came back";
}
