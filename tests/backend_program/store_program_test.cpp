// The program killed (SIGKILL) right after it acknowledged messages, files
// and a setting, then started again on the same folder: everything it
// acknowledged is there, no seq went to two messages, and the devices signed
// in before stay signed in. The kill comes after a random number of
// acknowledgements each round (the seed is printed to repeat a run).
#include "im_test_link.h"

#include "backend/accounts/account_service.h"
#include "backend/program/program_state.h"
#include "backend/public_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <map>
#include <random>
#include <set>

using namespace fenk;
using fenk::test::await;
using test::ProgramAnswer;

namespace {

// What was sent, kept so that the download after a restart can be compared byte for byte.
struct Upload {
    QString path;  // "/im-api/third/files/<id>/<name>"
    QByteArray bytes;
};

// `bytes` is the reply as it came. `body` is the same parsed as JSON, and is a discarded value
// when the reply is a file or other non-JSON data. The status stays 0 if no HTTP answer came.
struct RawAnswer {
    int status = 0;
    QByteArray bytes;
    Json body;
};

// The parameters are taken by value because the coroutine is suspended while the request runs;
// references to a caller's temporaries might not last that long.
QCoro::Task<RawAnswer> rawCall(QByteArray method, QString url, QByteArray imToken, QByteArray body) {
    static auto* nam = new QNetworkAccessManager;  // lives for the process
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("token", imToken);
    QNetworkReply* reply = nam->sendCustomRequest(request, method, body);
    co_await reply;
    RawAnswer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), {}};
    // Parsing with exceptions off lets the same call serve for downloads, whose bytes are seldom
    // JSON.
    a.body = Json::parse(a.bytes.toStdString(), nullptr, false);
    reply->deleteLater();
    co_return a;
}

class StoreCrashTest : public test::ProgramRoutesTest {
protected:
    RawAnswer raw(const char* method, const QString& path, const QByteArray& token, const QByteArray& body = {}) {
        return await(rawCall(method, backend.origin() + path, token, body), test::kProgramDeadline);
    }
    // Every message of the conversation, paged through pull.
    std::vector<Json> pulled(const api::AuthResult& who, const std::string& conversation) {
        // A new link for each call, logged in with a token issued before the kill; the first frame
        // kept by the link is the answer to that login.
        test::ImTestLink link(backend.port(), who);
        EXPECT_EQ(link.frames.front().value("errCode", -1), 0) << "the token from before the kill still logs in";
        std::vector<Json> out;
        qint64 after = 0;
        // Each pull asks for what comes after the highest seq seen so far, beginning at 0, until
        // the answer says there is no more. The bound on the id stops the loop after 198 pages if
        // `more` never turned false.
        for (int id = 2; id < 200; ++id) {
            const Json answer = link.request({{"type", "pull"}, {"seqs", {{conversation, after}}}}, id);
            bool more = false;
            if (!answer.is_object() || !answer["data"].is_object()) break;
            for (const Json& m : answer["data"]["messages"]) {
                // A pull may bring other conversations too. They are skipped before `after` is
                // moved, because seqs are counted per conversation and a higher one from elsewhere
                // would make the next pull pass over messages of this one.
                if (m.value("sendID", std::string()) + m.value("recvID", std::string()) != "u1001u1002" &&
                    m.value("sendID", std::string()) + m.value("recvID", std::string()) != "u1002u1001")
                    continue;
                out.push_back(m);
                after = std::max(after, m.value("seq", qint64(0)));
            }
            more = answer["data"].value("more", false);
            if (!more) break;
        }
        return out;
    }
};

TEST_F(StoreCrashTest, EveryAcknowledgedMessageFileAndSettingSurvivesAKill) {
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    // File sizes, file contents and the kill points all come from this generator, so the printed
    // seed repeats them. How far the program has got with the other sends at that moment still
    // depends on timing.
    std::mt19937 random(seed);
    api::AuthApi auth(QStringLiteral("device-crash"));
    const api::AuthResult alice = await(auth.loginWith({"alice", "alice-demo-1", {}, {}}), test::kProgramDeadline);
    const std::string conversation = "si_u1001_u1002";
    // The acknowledged ids and the uploads are kept across the rounds, so each restart is also
    // checked for what earlier rounds stored.
    std::set<std::string> acknowledged;
    std::vector<Upload> uploads;
    int burnSeconds = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Files and a setting, each acknowledged by its reply.
        for (int f = 0; f < 2; ++f) {
            // Between 1 and 200,000 bytes, so never empty. The array starts uninitialized and is
            // filled by the loop below.
            QByteArray bytes(int(random() % 200'000) + 1, Qt::Uninitialized);
            for (char& c : bytes) c = char(random());
            const QString name = QStringLiteral("r%1-%2.bin").arg(round).arg(f);
            const RawAnswer up = raw("POST", "/im-api/third/upload?name=" + name, alice.imToken.toUtf8(), bytes);
            ASSERT_EQ(up.body.value("errCode", -1), 0) << up.body.dump();
            const QUrl url(QString::fromStdString(up.body["data"]["url"].get<std::string>()));
            // Only the path is kept; raw() puts the program's current origin before it, so the
            // file is still found if the port differs after a restart.
            uploads.push_back({url.path(QUrl::FullyEncoded), bytes});
        }
        // Another value each round, 10 to 13, so a setting left over from the round before would
        // be noticed.
        burnSeconds = 10 + round;
        ASSERT_EQ(call("PUT", "/biz/burn/u1002", alice.imToken.toUtf8(), {{"seconds", burnSeconds}}).status, 200);

        // Many sends at once; the program is killed the moment the k-th is acknowledged.
        const int sends = 150, killAt = int(random() % sends) + 1;
        SCOPED_TRACE("killed at acknowledgement " + std::to_string(killAt));
        {
            test::ImTestLink link(backend.port(), alice);
            ASSERT_EQ(link.frames.front().value("errCode", -1), 0);
            std::map<int, std::string> byRequest;
            int acks = 0;
            QObject::connect(&link.socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
                const StallWatchdog::Elsewhere client;  // the test's own client, as in the link
                const Json f = Json::parse(text.toStdString(), nullptr, false);
                if (!f.is_object() || f.value("type", std::string()) != "reply") return;
                const auto it = byRequest.find(f.value("id", 0));
                // Replies to anything but these sends, and refused sends, count neither as
                // acknowledged nor towards the kill.
                if (it == byRequest.end() || f.value("errCode", -1) != 0) return;
                acknowledged.insert(it->second);
                // The id is recorded before the kill, so the k-th message must survive too.
                // Replies that were already on their way can still arrive afterwards; they are
                // recorded as well, and the equality keeps them from asking for a second kill.
                if (++acks == killAt) backend.kill();
            });
            for (int i = 0; i < sends; ++i) {
                const std::string id = "crash-" + std::to_string(round) + "-" + std::to_string(i);
                // Entered before the frame is sent, so its reply always finds the message id.
                // Requests 100 to 249 belong to sends 0 to 149.
                byRequest[100 + i] = id;
                link.socket.sendTextMessage(QString::fromStdString(
                    Json{{"type", "send"},
                         {"id", 100 + i},
                         {"message",
                          {{"clientMsgID", id}, {"sendID", "u1001"}, {"recvID", "u1002"}, {"sessionType", 1},
                           {"contentType", 101}, {"textElem", {{"content", id}}}}}}
                        .dump()));
            }
            // The sends were only queued above; the replies are handled, and the kill is made,
            // while this waits.
            ASSERT_TRUE(test::waitUntil([&] { return !backend.running(); }, test::kProgramDeadline));
        }
        backend.start(dir.path());

        const std::vector<Json> stored = pulled(alice, conversation);
        std::set<std::string> ids;
        std::set<qint64> seqs;
        for (const Json& m : stored) {
            ids.insert(m.value("clientMsgID", std::string()));
            // insert() reports false for a seq that is already in the set, which is how a seq
            // given to two messages shows.
            EXPECT_TRUE(seqs.insert(m.value("seq", qint64(0))).second) << "seq given twice: " << m.dump();
        }
        // Checked in one direction only: a message may have been stored without its
        // acknowledgement getting out, and finding it is no error.
        for (const std::string& id : acknowledged) EXPECT_TRUE(ids.count(id)) << id << " was acknowledged, then lost";
        for (const Upload& u : uploads) {
            const RawAnswer got = raw("GET", u.path, {});
            EXPECT_EQ(got.status, 200) << u.path.toStdString();
            // Compared inside EXPECT_TRUE, so a mismatch does not print up to 200,000 bytes from
            // each side.
            EXPECT_TRUE(got.bytes == u.bytes) << u.path.toStdString();
        }
        const ProgramAnswer burn = call("GET", "/biz/burn/u1002", alice.imToken.toUtf8());
        EXPECT_EQ(burn.body.value("seconds", 0), burnSeconds) << burn.body.dump();
        EXPECT_EQ(call("GET", "/biz/me/session", alice.imToken.toUtf8()).status, 200) << "still signed in";
    }
}

}  // namespace

namespace {

// A state file of the program before the store: read once into the new store
// (accounts with their passwords, documents, messages with their seqs), then
// left beside it renamed; a later start reads the store alone.
TEST(ProgramStoreImport, AnOldStateFileIsImportedOnce) {
    QTemporaryDir dir;
    // The old state is built with the program's own classes and written by saveState(), and not
    // typed out as JSON. The accounts get the MD5 of the password; the login below is given the
    // plain one.
    backend::AccountService accounts;
    accounts.addAccount("u1", "ann", api::md5Hex("ann-pw")).username = "ann";
    accounts.addAccount("u2", "ben", api::md5Hex("ben-pw")).username = "ben";
    backend::PublicService pub;
    pub.config = {{"imported", true}};
    // Json::array is spelled out because the library would read a braced pair of strings in a list
    // as a key with its value, giving {"u1": "u2"} and not a list of pairs.
    Json data = {{"friends", Json::array({Json::array({"u1", "u2"})})},
                 {"burn", {{"si_u1_u2", 45}}},
                 {"history", {{"si_u1_u2", Json::array()}}}};
    // Seqs 1 to 5, with the odd messages from u1 and the even ones from u2, so both directions of
    // the conversation are imported.
    for (int i = 1; i <= 5; ++i)
        data["history"]["si_u1_u2"].push_back({{"clientMsgID", "old-" + std::to_string(i)}, {"seq", i},
                                               {"sendID", i % 2 ? "u1" : "u2"}, {"recvID", i % 2 ? "u2" : "u1"},
                                               {"sessionType", 1}, {"contentType", 101},
                                               {"textElem", {{"content", "before " + std::to_string(i)}}}});
    const QString statePath = dir.path() + "/state.json";
    ASSERT_TRUE(backend::writeJsonFile(statePath, backend::saveState(accounts, pub, data)));

    test::BackendProcess backend(dir.path());
    EXPECT_TRUE(backend.output().contains("state imported from")) << backend.output().toStdString();
    EXPECT_FALSE(QFile::exists(statePath)) << "read once";
    EXPECT_TRUE(QFile::exists(statePath + ".imported")) << "kept beside the store";
    api::AuthApi auth(QStringLiteral("device-import"));
    const api::AuthResult ann = await(auth.loginWith({"ann", "ann-pw", {}, {}}), test::kProgramDeadline);
    EXPECT_EQ(ann.userID, QStringLiteral("u1"));

    // Writes what a pull returns as "id@seq" items in the order received, so a single comparison
    // finds a lost, doubled, reordered or renumbered message. It opens a new link and asks for the
    // port each time, so it works after the restart too.
    auto history = [&] {
        test::ImTestLink link(backend.port(), ann);
        const Json answer = link.request({{"type", "pull"}, {"seqs", Json::object()}}, 2);
        QStringList out;
        for (const Json& m : answer["data"]["messages"])
            out << QString::fromStdString(m.value("clientMsgID", std::string())) + "@" +
                       QString::number(m.value("seq", qint64(0)));
        return out.join(',');
    };
    const QString expected = "old-1@1,old-2@2,old-3@3,old-4@4,old-5@5";
    EXPECT_EQ(history(), expected);
    {
        // In a block of its own, so the link is closed before the program is stopped.
        test::ImTestLink link(backend.port(), ann);
        const Json sent = link.request({{"type", "send"},
                                        {"message",
                                         {{"clientMsgID", "new-6"}, {"sendID", "u1"}, {"recvID", "u2"},
                                          {"sessionType", 1}, {"contentType", 101},
                                          {"textElem", {{"content", "after"}}}}}},
                                       3);
        EXPECT_EQ(sent["data"].value("seq", 0), 6) << "the next seq after the imported ones";
    }
    backend.stop();
    // state.json has been renamed by now, so what is read from here on comes from the store.
    backend.start(dir.path());
    EXPECT_TRUE(backend.output().contains("state loaded from")) << backend.output().toStdString();
    EXPECT_EQ(history(), expected + ",new-6@6") << "imported once, nothing twice";
    // The setting was saved under the conversation si_u1_u2 and is read back by u1 through the
    // other user's id.
    auto task = test::sendToProgram("GET", backend.origin() + "/biz/burn/u2", ann.imToken.toUtf8(), {});
    EXPECT_EQ(await(std::move(task), test::kProgramDeadline).body.value("seconds", 0), 45);
}

}  // namespace
