// A note typed into by many clients at once, the program killed (SIGKILL)
// the moment the k-th edit is acknowledged, then started again on its folder:
// every acknowledged edit is in the note. Three rounds, so later rounds load
// a note that is a snapshot plus logged edits and log more on top. The kill
// comes after a random number of acknowledgements (the seed is printed).
#include "program_calls.h"

#include <QRandomGenerator>

#include <random>
#include <set>

using namespace fenk;
using test::await;

namespace {

class NoteKillTest : public test::ProgramRoutesTest {};

TEST_F(NoteKillTest, EveryAcknowledgedEditSurvivesAKill) {
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    const test::ProgramAnswer made = call("POST", "/biz/notes", alice, {{"title", "typed"}});
    ASSERT_EQ(made.status, 200) << made.body.dump();
    const QString id = QString::fromStdString(made.body.value("id", std::string()));
    std::set<std::string> acknowledged;
    QNetworkAccessManager nam;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const test::ProgramAnswer before = call("GET", "/biz/notes/" + id, alice);
        ASSERT_EQ(before.status, 200);
        const qint64 base = before.body.value("version", qint64(-1));
        const int sends = 60, killAt = int(random() % sends) + 1;
        SCOPED_TRACE("killed at acknowledgement " + std::to_string(killAt));
        int acks = 0;
        std::vector<QNetworkReply*> replies;
        // All at once from clients of their own, on one revision: each is transformed through the others.
        for (int i = 0; i < sends; ++i) {
            const std::string word = "w" + std::to_string(round) + "x" + std::to_string(i);
            QNetworkRequest request{QUrl(backend.origin() + "/biz/notes/" + id + "/ops")};
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            request.setRawHeader("Authorization", "Bearer " + alice);
            const Json body = {{"base", base},
                               {"cid", "k" + std::to_string(round) + "x" + std::to_string(i)},
                               {"delta", {{"ops", {{{"insert", word + " "}}}}}}};
            QNetworkReply* reply = nam.post(request, QByteArray::fromStdString(body.dump()));
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, word] {
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) return;
                acknowledged.insert(word);
                if (++acks == killAt) backend.kill();
            });
            replies.push_back(reply);
        }
        ASSERT_TRUE(test::waitUntil([&] { return !backend.running(); }, test::kProgramDeadline));
        ASSERT_TRUE(test::waitUntil(
            [&] { return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }); },
            test::kProgramDeadline));
        for (QNetworkReply* r : replies) r->deleteLater();
        backend.start(dir.path());

        const test::ProgramAnswer after = call("GET", "/biz/notes/" + id, alice);
        ASSERT_EQ(after.status, 200) << after.body.dump();
        const std::string text = after.body.value("delta", std::string());
        for (const std::string& word : acknowledged)
            EXPECT_NE(text.find(word + " "), std::string::npos) << word << " was acknowledged, then lost";
        EXPECT_GE(after.body.value("version", qint64(0)), base + acks);
    }
}

}  // namespace
