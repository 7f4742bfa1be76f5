// The vault on the fenk-backend program: one user's alone, set up once with a
// well-formed key wrapped with enough passes, its key replaced only by whoever
// holds the current one, and its items naming only files their owner
// uploaded here, with the length the server holds.
#include "backend_program/program_calls.h"

#include "api/biz_api.h"
#include "backend/program/local_server.h"
#include "backend/program/program_state.h"
#include "util/json_safe.h"
#include "backend/pairs/vault_routes.h"

using namespace fenk;
using fenk::test::await;

namespace {

// The limit is the same one bizStatus uses, so direct waits and status checks in these tests give
// up after equal time.
constexpr int kVaultDeadline = test::kProgramDeadline;

// A record the app would send: 16-byte salt, 60-byte wrapped key.
api::VaultKey vaultRecord(char fill, qint64 iter = 200000) {
    // The fill byte makes records distinguishable: 'a' and 'c' differ in both salt and wrapped
    // key. The default of 200000 passes is the least the server takes, since 199999 is refused
    // below.
    return {QString::fromLatin1(QByteArray(16, fill).toBase64()), iter,
            QString::fromLatin1(QByteArray(60, fill).toBase64())};
}

// The base class starts a new program in its own temporary directory for each test, so a vault set
// up by one test is not there in the next.
class VaultRoutesTest : public test::ProgramRoutesTest {
protected:
    void SetUp() override {
        alice = tokenOf("alice", "alice-demo-1");
        bob = tokenOf("bob", "bob-demo-2");
    }
    // Posts raw bytes as the token's user and returns the address the server gave the file. The
    // upload route reads the token from a "token" header, not from the bearer header that call()
    // sends.
    QString upload(const QByteArray& token, const QByteArray& bytes) {
        static auto* nam = new QNetworkAccessManager;
        QNetworkRequest request{QUrl(backend.origin() + "/im-api/third/upload?name=0a1b.bin")};
        request.setRawHeader("token", token);
        QNetworkReply* reply = nam->post(request, bytes);
        test::waitUntil([&] { return reply->isFinished(); }, kVaultDeadline);
        // With exceptions turned off, a reply that is not JSON becomes a discarded value instead
        // of throwing out of the helper.
        const Json j = Json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        return QString::fromStdString(jsafe::text(jsafe::object(j, "data"), "url"));
    }
    // Keeps only the path, because call() puts the current origin in front. It asks as alice, the
    // owner, so a 404 for one of her files means it is gone and not merely withheld from a
    // stranger.
    int fetchStatus(const QString& url) {
        return call("GET", QUrl(url).path(), alice).status;
    }
    // The token is copied into the client, so assigning a new one to alice later does not reach a
    // client already built. The restart test therefore builds another after signing in again.
    std::unique_ptr<api::BizApi> apiOf(const QByteArray& token) {
        const QString t = QString::fromUtf8(token);
        return std::make_unique<api::BizApi>([t] { return t; }, [] { return QString(); });
    }
    QByteArray alice, bob;
};

TEST_F(VaultRoutesTest, KeyIsSetOnceWellFormedAndReplacedOnlyFromTheCurrentOne) {
    auto a = apiOf(alice), b = apiOf(bob);
    EXPECT_FALSE(await(a->vaultKey(), kVaultDeadline));
    // Each row spoils one part of a record that is otherwise well formed, so a refusal can only
    // come from that part.
    const struct {
        api::VaultKey key;
        const char* why;
    } refused[] = {
        {vaultRecord('a', 10000), "fewer passes than the app's own"},
        {vaultRecord('a', 199999), "one pass short"},
        {vaultRecord('a', 20000000), "more passes than any client would wait for"},
        {{"c2FsdA==", 200000, vaultRecord('a').wrapped}, "a 4-byte salt"},
        {{vaultRecord('a').salt, 200000, "d3JhcHBlZA=="}, "a wrapped value that is not a sealed 32-byte key"},
        {{"not base64!", 200000, vaultRecord('a').wrapped}, "a salt that is not base64"},
    };
    for (const auto& c : refused) EXPECT_EQ(test::bizStatus(a->setupVault(c.key)), 400) << c.why;

    // This also shows that no refused record was stored: a vault left behind by one of them would
    // turn this answer into 409.
    EXPECT_EQ(test::bizStatus(a->setupVault(vaultRecord('a'))), 0);
    EXPECT_EQ(test::bizStatus(a->setupVault(vaultRecord('b'))), 409) << "set up once";
    EXPECT_FALSE(await(b->vaultKey(), kVaultDeadline)) << "bob has no vault and never sees alice's";

    // The second argument must equal the wrapped key now stored. "stale" does not match, which is
    // a conflict (409), while the next call matches but has too few passes (400). The third call
    // can still name record 'a' as current, so neither refusal changed anything.
    EXPECT_EQ(test::bizStatus(a->changeVaultKey(vaultRecord('c'), "stale")), 409);
    EXPECT_EQ(test::bizStatus(a->changeVaultKey(vaultRecord('c', 5000), vaultRecord('a').wrapped)), 400);
    EXPECT_EQ(test::bizStatus(a->changeVaultKey(vaultRecord('c', 300000), vaultRecord('a').wrapped)), 0);
    const auto key = await(a->vaultKey(), kVaultDeadline);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->wrapped, vaultRecord('c').wrapped);
    EXPECT_EQ(key->iter, 300000);
}

TEST_F(VaultRoutesTest, ItemsNameOnlyTheOwnersUploadsAndGoWithTheirFiles) {
    auto a = apiOf(alice), b = apiOf(bob);
    const QString blob = upload(alice, QByteArray(128, 'x'));
    const QString thumb = upload(alice, QByteArray(40, 't'));
    const QString bobsBlob = upload(bob, QByteArray(64, 'y'));
    // An empty address would let the refusals below happen for the wrong reason.
    ASSERT_FALSE(blob.isEmpty() || thumb.isEmpty() || bobsBlob.isEmpty());

    EXPECT_EQ(test::bizStatus(a->addVaultItem(blob, "m", 128, thumb)), 409) << "no vault yet";
    ASSERT_EQ(test::bizStatus(a->setupVault(vaultRecord('a'))), 0);
    // The 403 rows for bob's blob and for his thumbnail state the true blob length, 64 and 128, so
    // ownership alone decides them. The last row names alice's own 128-byte blob as 100 bytes and
    // gets 400.
    const struct {
        QString blob, thumb;
        qint64 size;
        int status;
        const char* why;
    } refused[] = {
        {bobsBlob, "", 64, 403, "another user's upload"},
        {"https://elsewhere.test/im-api/third/files/x/y.bin", "", 128, 403, "not an upload of this server"},
        {blob, bobsBlob, 128, 403, "another user's thumbnail"},
        {blob, "", 100, 400, "a size that is not the blob's length"},
    };
    for (const auto& c : refused) EXPECT_EQ(test::bizStatus(a->addVaultItem(c.blob, "m", c.size, c.thumb)), c.status) << c.why;
    // Bob's upload and its length are both right here, which leaves the missing vault as the only
    // ground for refusal.
    EXPECT_EQ(test::bizStatus(b->addVaultItem(bobsBlob, "m", 64, "")), 409) << "bob has no vault";

    const api::VaultItem first = await(a->addVaultItem(blob, "sealed meta", 128, thumb), kVaultDeadline);
    const api::VaultItem second = await(a->addVaultItem(upload(alice, QByteArray(30, 'z')), "m2", 30, ""), kVaultDeadline);
    EXPECT_FALSE(first.id.isEmpty());
    const auto listed = await(a->vaultItems(), kVaultDeadline);
    // Exactly two items also proves that none of the refused ones was added.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, second.id) << "newest first";
    EXPECT_EQ(listed[1].meta, "sealed meta");
    EXPECT_TRUE(await(b->vaultItems(), kVaultDeadline).isEmpty());
    // Bob gets 404, as for an item that does not exist. Alice's own delete just after succeeds, so
    // his attempt left the item in place.
    EXPECT_EQ(test::bizStatus(b->deleteVaultItem(first.id)), 404) << "bob cannot touch alice's item";

    EXPECT_EQ(test::bizStatus(a->deleteVaultItem(first.id)), 0);
    EXPECT_EQ(fetchStatus(blob), 404) << "a deleted item's sealed file goes with it";
    EXPECT_EQ(fetchStatus(thumb), 404);
    // The second item was never deleted by itself, so its file can only disappear through the
    // reset.
    EXPECT_EQ(test::bizStatus(a->resetVault()), 0);
    EXPECT_FALSE(await(a->vaultKey(), kVaultDeadline));
    EXPECT_TRUE(await(a->vaultItems(), kVaultDeadline).isEmpty());
    EXPECT_EQ(fetchStatus(second.blob), 404) << "a reset removes every sealed file";
}

// The back end comes back on another port after a restart (run.sh asks for
// any free one): an item's sealed file and thumbnail still load, at addresses
// on the new origin.
TEST_F(VaultRoutesTest, ItemAddressesFollowTheServerAcrossARestart) {
    auto a = apiOf(alice);
    const QString blob = upload(alice, QByteArray(128, 'x'));
    const QString thumb = upload(alice, QByteArray(40, 't'));
    ASSERT_EQ(test::bizStatus(a->setupVault(vaultRecord('a'))), 0);
    await(a->addVaultItem(blob, "m", 128, thumb), kVaultDeadline);
    // Starting again on the same directory lets the program find its saved state.
    backend.stop();
    backend.start(dir.path());
    alice = tokenOf("alice", "alice-demo-1");
    a = apiOf(alice);
    const auto listed = await(a->vaultItems(), kVaultDeadline);
    ASSERT_EQ(listed.size(), 1);
    for (const QString& url : {listed[0].blob, listed[0].thumb}) {
        SCOPED_TRACE(url.toStdString());
        // The slash matters: without it, an origin ending in port 8080 would also match an address
        // on port 80801.
        EXPECT_TRUE(url.startsWith(backend.origin() + "/"));
        // sendToProgram takes the whole address as listed, whereas call() would replace its origin
        // and hide a stale one.
        EXPECT_EQ(await(test::sendToProgram("GET", url, alice, {}), kVaultDeadline).status, 200);
    }
}

// The count limit, checked on a server in process with a nearly full vault.
TEST(VaultLimits, AFullVaultRefusesTheNextItem) {
    backend::LocalServer server;
    const Json seed = {{"users", {{{"userID", "u_a"}, {"username", "a"}, {"password", "a-password"}}}}};
    backend::applySeed(seed, server.accounts, server.pub, server.data);
    server.loadData();
    ASSERT_TRUE(server.listen());
    api::Origin::set(server.http.origin());
    const QString token = server.accounts.issueTokens("u_a", "dev-a")->imToken;
    api::BizApi biz([token] { return token; }, [] { return QString(); });
    ASSERT_EQ(test::bizStatus(biz.setupVault(vaultRecord('a'))), 0);
    // Fills the stored vault directly, which works only after setupVault has created it. Counting
    // from 1 leaves one place free: with a limit of 5000, i runs from 1 to 4999.
    Json& items = server.store.edit("vault", "u_a")["items"];
    for (int i = 1; i < backend::vault_routes::kMaxItems; ++i) items.push_back({{"id", std::to_string(i)}, {"size", 1}});

    auto uploadOne = [&] {
        QNetworkAccessManager nam;
        QNetworkRequest request{QUrl(server.http.origin().toString() + "/im-api/third/upload?name=f.bin")};
        request.setRawHeader("token", token.toUtf8());
        QNetworkReply* reply = nam.post(request, QByteArray(10, 'x'));
        test::waitUntil([&] { return reply->isFinished(); }, kVaultDeadline);
        const Json j = Json::parse(reply->readAll().toStdString(), nullptr, false);
        // The manager is local and owns its replies, so the reply is deleted at once, before the
        // manager goes out of scope.
        delete reply;
        return QString::fromStdString(jsafe::text(jsafe::object(j, "data"), "url"));
    };
    EXPECT_EQ(test::bizStatus(biz.addVaultItem(uploadOne(), "m", 10, "")), 0) << "the 5000th item fits";
    // Each call uploads a new 10-byte file and states its true length, so only the count can
    // refuse this one.
    EXPECT_EQ(test::bizStatus(biz.addVaultItem(uploadOne(), "m", 10, "")), 409) << "the 5001st does not";
    api::Origin::reset();
}

}  // namespace
