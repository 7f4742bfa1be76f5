// The per-user pending-uploads list in the preferences: reading leniently,
// expiry after a day, and writes.
#include "im/pipeline/pending_uploads.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <map>

namespace fenk {

// Checks the pending-uploads list against a map standing in for the preferences and a clock the
// tests set by hand. list parses the stored text and hides expired entries without writing; add
// and remove change the list and save it whole under the user's key. This printer lets GoogleTest
// show entries as JSON when a comparison fails, and it must stay in the namespace of PendingUpload
// to be found by argument-dependent lookup.
void PrintTo(const PendingUpload& p, std::ostream* os) {
    *os << p.toJson().dump();
}

namespace {

// The three callbacks given to uploads capture this, so a Store has to stay where it was made; a
// copy would still read and write the first one's map.
struct Store {
    std::map<QString, QString> values;
    int writes = 0;
    qint64 now = 1'700'000'000'000;
    PendingUploads uploads{[this](const QString& k) {
                               auto it = values.find(k);
                               return it == values.end() ? QString() : it->second;
                           },
                           [this](QString k, QString text) -> QCoro::Task<> {
                               values[k] = text;
                               ++writes;
                               co_return;
                           },
                           [this] { return now; }};
    // Writes the map directly, past the save callback, so preparing a test does not count in
    // writes.
    void put(const QString& user, const std::string& text) {
        values["pendingUploads:" + user] = QString::fromStdString(text);
    }
    // Meant for a user who has stored text: for an unknown one, values[] would insert an empty
    // string and the parse would throw.
    Json stored(const QString& user) { return Json::parse(values["pendingUploads:" + user].toStdString()); }
};

TEST(PendingUploads, ReadsLenientlyAndAllOrNothingOnBadFields) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<PendingUpload> want;
    };
    // Five milliseconds before the Store's clock, the same moment as the 1699999999995 in the
    // texts below, so these entries are fresh.
    const qint64 at = 1'700'000'000'000 - 5;
    // Two kinds of bad input differ here. An item without a text id is skipped and the others
    // stay, while a wrong type in u, g or at empties the whole result. A null at is allowed but
    // reads as 0, which is far older than a day, so entry b of the sound list is hidden.
    const std::vector<Case> cases{
        {"nothing stored", "", {}},
        {"not JSON", "{oops", {}},
        {"not an array", R"({"id":"a"})", {}},
        {"sound entries in order",
         R"([{"id":"a","u":"bob","at":1699999999995},{"id":"b","g":"g1","u":null,"at":null}])",
         {{"a", QString("bob"), std::nullopt, at}}},
        {"a missing or null at reads as 0: long expired", R"([{"id":"b"},{"id":"c","at":null}])", {}},
        {"null u and g", R"([{"id":"d","u":null,"g":null,"at":1699999999995}])",
         {{"d", std::nullopt, std::nullopt, at}}},
        {"items without a text id are skipped",
         R"([{"id":5,"at":1},"x",null,{"id":"c","at":1699999999995}])",
         {{"c", std::nullopt, std::nullopt, at}}},
        {"only a number id", R"([{"id":7}])", {}},
        {"a number u spoils the list", R"([{"id":"a"},{"id":"b","u":3}])", {}},
        {"an object g spoils the list", R"([{"id":"a","g":{}}])", {}},
        {"a text at spoils the list", R"([{"id":"a","at":"now"}])", {}},
        {"a fractional at is cut", R"([{"id":"a","at":1699999999995.9}])",
         {{"a", std::nullopt, std::nullopt, at}}},
    };
    for (const auto& c : cases) {
        Store s;
        s.put("alice", c.text);
        EXPECT_EQ(s.uploads.list("alice"), c.want) << c.name;
    }
}

TEST(PendingUploads, EntriesOlderThanADayAreHiddenAndDroppedAtTheNextSave) {
    Store s;
    const qint64 day = PendingUploads::kMaxAgeMs;
    // An entry exactly one day old is still listed; one millisecond more hides it.
    s.put("alice", Json::array({Json{{"id", "old"}, {"at", s.now - day - 1}},
                                Json{{"id", "edge"}, {"at", s.now - day}},
                                Json{{"id", "new"}, {"at", s.now}}})
                       .dump());
    auto ids = [&] {
        QStringList out;
        for (const auto& p : s.uploads.list("alice")) out << p.id;
        return out;
    };
    EXPECT_EQ(ids(), (QStringList{"edge", "new"}));
    EXPECT_EQ(s.stored("alice").size(), 3u) << "reading writes nothing";

    // The expired entry alone is no reason to save: with no matching id, storage keeps all three.
    test::await(s.uploads.remove("alice", "nope"));
    EXPECT_EQ(s.writes, 0) << "a remove that removes nothing saves nothing";
    test::await(s.uploads.remove("alice", "edge"));
    EXPECT_EQ(s.stored("alice"), Json::array({Json{{"id", "new"}, {"at", s.now}}}))
        << "the old entry left storage with the save";
}

TEST(PendingUploads, AddReplacesTheSameIdAtTheEndAndKeepsUsersApart) {
    Store s;
    // The group comes before the user in these arguments, the reverse of the u, g order in
    // PendingUpload.
    test::await(s.uploads.add("alice", "a", std::nullopt, QString("bob")));
    s.now += 10;
    test::await(s.uploads.add("alice", "b", QString("g1"), std::nullopt));
    s.now += 10;
    test::await(s.uploads.add("alice", "a", QString("g2"), QString("carol")));
    // Comparing the dumped text also fixes the key order and shows that an absent u or g is left
    // out, not written as null. Entry a has moved behind b with its new peer and time.
    EXPECT_EQ(s.stored("alice").dump(),
              R"([{"id":"b","g":"g1","at":1700000000010},)"
              R"({"id":"a","u":"carol","g":"g2","at":1700000000020}])");
    EXPECT_TRUE(s.uploads.list("bob").empty());
    // Bob was only the peer of an entry, which must not create a list under his own key.
    EXPECT_FALSE(s.values.contains("pendingUploads:bob"));
}

}  // namespace
}  // namespace fenk
