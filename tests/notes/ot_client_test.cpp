// The OT client: revisions, acknowledgements, buffering, remote operations,
// and random concurrent editing through an in-memory server.
#include "notes/delta/delta_algebra.h"
#include "notes/delta/delta_json.h"
#include "notes/live/ot_client.h"
#include "delta_gen.h"
#include "property.h"

#include <gtest/gtest.h>

#include <deque>

using namespace fenk;
using namespace fenk::notes;

namespace {
// Comparing the JSON text makes a failed check print both operations in readable form.
std::string otText(const Delta& d) { return deltaToJson(d).dump(); }
}  // namespace

TEST(OtClient, RevisionsStaleAndGaps) {
    OtClient ot("me");
    // The client now holds revision 4, so 5 is the only one it can take next. Revisions 4 and 3
    // are old, and 6 would skip one; none of them may move the revision.
    ot.reset(4);
    EXPECT_TRUE(std::holds_alternative<OtStale>(ot.receive(4, Delta().insert("x"), "o")));
    EXPECT_TRUE(std::holds_alternative<OtStale>(ot.receive(3, Delta().insert("x"), "o")));
    EXPECT_TRUE(std::holds_alternative<OtGap>(ot.receive(6, Delta().insert("x"), "o")));
    EXPECT_EQ(ot.rev, 4);
    EXPECT_TRUE(std::holds_alternative<OtRemote>(ot.receive(5, Delta().insert("x"), "o")));
    EXPECT_EQ(ot.rev, 5);
}

TEST(OtClient, InFlightBufferAndAcks) {
    OtClient ot("me");
    // An empty change gives nothing to send and does not occupy the in-flight slot, as the next
    // edit shows by going out at once.
    EXPECT_EQ(ot.local(Delta()), nullptr);
    const Delta* sent = ot.local(Delta().insert("a"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent, &*ot.outstanding);
    // Copied because the pointer leads into the client's outstanding operation, which the
    // acknowledgement below replaces.
    const Delta first = *sent;
    EXPECT_EQ(otText(first), R"([{"insert":"a"}])");
    // One operation is in flight at a time, so later edits return null and wait in the buffer.
    EXPECT_EQ(ot.local(Delta().retain(1).insert("b")), nullptr);
    EXPECT_EQ(ot.local(Delta().retain(2).insert("c")), nullptr);
    ASSERT_TRUE(ot.buffer.has_value());
    // The two waiting edits are merged: "b" after one character and "c" after two become a single
    // insert of "bc" after one.
    EXPECT_EQ(otText(*ot.buffer), R"([{"retain":1},{"insert":"bc"}])");
    // Getting its own id back acknowledges the operation in flight. The buffer then becomes the
    // next one to send, which empties it.
    auto ack = ot.receive(1, first, "me");
    ASSERT_TRUE(std::holds_alternative<OtAck>(ack));
    ASSERT_TRUE(std::get<OtAck>(ack).next.has_value());
    EXPECT_EQ(otText(*std::get<OtAck>(ack).next), R"([{"retain":1},{"insert":"bc"}])");
    EXPECT_FALSE(ot.buffer.has_value());
    auto last = ot.receive(2, Delta(), "me");
    ASSERT_TRUE(std::holds_alternative<OtAck>(last));
    EXPECT_FALSE(std::get<OtAck>(last).next.has_value());
    EXPECT_FALSE(ot.outstanding.has_value());
    // My own id with nothing in flight: remote, unchanged.
    auto own = ot.receive(3, Delta().insert("q"), "me");
    ASSERT_TRUE(std::holds_alternative<OtRemote>(own));
    EXPECT_EQ(otText(std::get<OtRemote>(own).delta), R"([{"insert":"q"}])");
}

TEST(OtClient, RemoteAgainstPendingEdits) {
    OtClient ot("me");
    // On a text "ab" this makes "abL" locally while the other client inserts "RR" at the same
    // place. Both sides must end with "abRRL".
    ot.local(Delta().retain(2).insert("L"));
    auto r = ot.receive(1, Delta().retain(2).insert("RR"), "other");
    ASSERT_TRUE(std::holds_alternative<OtRemote>(r));
    // The server's insert goes first in the local text; mine shifts behind it.
    EXPECT_EQ(otText(std::get<OtRemote>(r).delta), R"([{"retain":2},{"insert":"RR"}])");
    // The pending insert now has to step over "ab" and "RR", so its offset grows from 2 to 4.
    EXPECT_EQ(otText(*ot.outstanding), R"([{"retain":4},{"insert":"L"}])");

    OtClient del("me");
    // Both sides delete the same two characters. They are already gone locally, so the remote
    // operation comes out empty.
    del.local(Delta().retain(1).remove(2));
    auto d = del.receive(1, Delta().retain(1).remove(2), "other");
    EXPECT_EQ(otText(std::get<OtRemote>(d).delta), "[]");
    // reset() returns true when it drops an operation still in flight, and false when there was
    // none, as in the second call.
    EXPECT_FALSE(del.reset(5) == false);
    EXPECT_FALSE(del.reset(6));
}

// Clients edit at random over an in-memory server that accepts one post at a
// time, transforming it over what was accepted since its base, and delivers
// accepted ops in order. In the end every client holds the server's text.
TEST(OtClient, RandomClientsConverge) {
    struct Post {
        qint64 base;
        Delta delta;
        QString cid;
    };
    auto found = test::findCounterexample(400, 20, [](int seed, int size) -> std::optional<std::string> {
        gen::Rng rng(seed);
        Delta serverDoc = gen::randomDocument(rng, 3);
        std::vector<std::pair<Delta, QString>> log;  // accepted ops, revision = index + 1
        struct Client {
            OtClient ot;
            Delta doc;
            // How many log entries this client has received, which is also the number of the last
            // revision given to it.
            size_t delivered = 0;
        };
        std::vector<Client> clients;
        for (int i = 0; i < 3; ++i) clients.push_back({OtClient(QString::number(i)), serverDoc, 0});
        std::deque<Post> posts;
        // Accepts null so that the results of local() and of an acknowledgement can be passed on
        // as they are. The base is the revision the client holds at this moment.
        auto send = [&](int i, const Delta* d) {
            if (d) posts.push_back({clients[size_t(i)].ot.rev, *d, clients[size_t(i)].ot.cid()});
        };
        for (int step = 0; step < size * 10; ++step) {
            // Picks an edit, the acceptance of a post, or a delivery. Choosing acceptance with no
            // posts waiting falls through to a delivery.
            const int what = gen::pick(rng, 3);
            const int i = gen::pick(rng, 3);
            Client& c = clients[size_t(i)];
            if (what == 0) {
                Delta edit = gen::randomChange(rng, c.doc, 2);
                c.doc = compose(c.doc, edit);
                send(i, c.ot.local(edit));
            } else if (what == 1 && !posts.empty()) {
                Post p = posts.front();
                posts.pop_front();
                Delta d = p.delta;
                // The base equals the index of the first entry the sender had not seen. With base
                // 2 and five entries, the post is transformed over indexes 2 to 4, which are
                // revisions 3 to 5. The flag gives priority to the accepted operation, as the
                // client does.
                for (size_t k = size_t(p.base); k < log.size(); ++k) d = transform(log[k].first, d, true);
                serverDoc = compose(serverDoc, d);
                log.push_back({d, p.cid});
            } else if (c.delivered < log.size()) {
                const auto& [d, cid] = log[c.delivered];
                ++c.delivered;
                // The counter was raised just before, so it is already the revision of this entry.
                auto r = c.ot.receive(qint64(c.delivered), d, cid);
                // An acknowledgement leaves the text alone, since the edit was applied when it was
                // made. Only remote operations change it.
                if (auto* ack = std::get_if<OtAck>(&r)) send(i, ack->next ? &*ack->next : nullptr);
                else if (auto* remote = std::get_if<OtRemote>(&r)) c.doc = compose(c.doc, remote->delta);
            }
        }
        // Quiet: deliver and accept until nothing moves.
        for (int round = 0; round < 1000 && (!posts.empty() || std::any_of(clients.begin(), clients.end(), [&](const Client& c) {
                                                 return c.delivered < log.size(); }));
             ++round) {
            // Posts created by the deliveries below wait for the next round. The limit on rounds
            // keeps a client that never settles from hanging the test.
            while (!posts.empty()) {
                Post p = posts.front();
                posts.pop_front();
                Delta d = p.delta;
                for (size_t k = size_t(p.base); k < log.size(); ++k) d = transform(log[k].first, d, true);
                serverDoc = compose(serverDoc, d);
                log.push_back({d, p.cid});
            }
            for (int i = 0; i < 3; ++i) {
                Client& c = clients[size_t(i)];
                while (c.delivered < log.size()) {
                    const auto& [d, cid] = log[c.delivered];
                    ++c.delivered;
                    auto r = c.ot.receive(qint64(c.delivered), d, cid);
                    if (auto* ack = std::get_if<OtAck>(&r)) send(i, ack->next ? &*ack->next : nullptr);
                    else if (auto* remote = std::get_if<OtRemote>(&r)) c.doc = compose(c.doc, remote->delta);
                }
            }
        }
        // The text returned here describes the first client that differs; returning no value means
        // that this seed passed.
        for (const Client& c : clients)
            if (!(c.doc == serverDoc))
                return "client " + c.ot.cid().toStdString() + " holds " + otText(c.doc) + ", server " + otText(serverDoc);
        return std::nullopt;
    });
    if (found) { ADD_FAILURE() << test::describe(*found); }
}
