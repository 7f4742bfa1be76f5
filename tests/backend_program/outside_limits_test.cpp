// What one user sends cannot weigh on others, on the fenk-backend program:
// message texts are bounded with a clear refusal, upload bodies go to disk
// as they arrive and one user has only a few under way, and strangers'
// wrong passwords cannot lock the owner out of signing in.
#include "im_test_link.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTcpSocket>

#include <memory>

using namespace fenk;
using test::ProgramAnswer;
using test::waitUntil;

namespace {

// Checks that one user's oversized messages, open uploads or password guesses are refused while
// others carry on. The tests speak to the running program in three ways: the message link, plain
// HTTP calls, and sockets written by hand so that an upload can stop half-way. The program's own
// folder is read as well, since only the files there show how much of an unfinished body has been
// stored. In each test the order of calls matters, because the counts under test build up from one
// call to the next.
class OutsideLimitsTest : public test::ProgramRoutesTest {
protected:
    static std::string md5(const char* text) {
        return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toStdString();
    }
    // The errCode of a sign-in from a device.
    int signInCode(const char* identifier, const char* password, const char* device, const std::string& code = {}) {
        Json body = {{"identifier", identifier}, {"deviceID", device}, {"platform", 3}};
        // The password member is present in each request: a null password sends it empty, for a
        // sign-in that rests on the code alone.
        body["password"] = password ? md5(password) : std::string();
        if (!code.empty()) body["verifyCode"] = code;
        // An answer without errCode gives -1, which cannot pass for success (0).
        return call("POST", "/chat-api/account/login", {}, body).body.value("errCode", -1);
    }
    // An upload whose head and first bytes are sent; the rest waits.
    std::unique_ptr<QTcpSocket> startUpload(const QByteArray& token, qint64 size, const QByteArray& first) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, backend.port());
        // Content-Length states the whole size whatever is sent here. A size of 1024 with 1024
        // bytes is a complete request; 48 MiB with one byte leaves the program waiting for the
        // rest. The socket buffers what is written before it is connected.
        s->write("POST /im-api/third/upload?name=big.bin HTTP/1.1\r\nHost: x\r\ntoken: " + token +
                 "\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n" + first);
        return s;
    }
    static Json answerOf(QTcpSocket& s) {
        QByteArray got;
        // The answer may come in pieces, so each pass adds what has arrived and tries again until
        // the part after the blank line parses as a whole object. The non-throwing parse turns a
        // body cut short into a discarded value instead of an exception.
        waitUntil([&] {
            got += s.readAll();
            const qsizetype head = got.indexOf("\r\n\r\n");
            return head >= 0 && Json::parse(got.mid(head + 4).toStdString(), nullptr, false).is_object();
        }, test::kProgramDeadline);
        return Json::parse(got.mid(got.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
    }
    qint64 largestIncoming() const {
        // Stays -1 when the folder is absent or empty, which sets "no upload yet" apart from a
        // file of 0 bytes.
        qint64 largest = -1;
        const QDir incoming(dir.path() + QStringLiteral("/state/files/incoming"));
        for (const QFileInfo& f : incoming.entryInfoList(QDir::Files)) largest = std::max(largest, f.size());
        return largest;
    }
};

// Counts pieces, not bytes: 16,000 times "中" is 48,000 bytes of UTF-8, and one emoji is four bytes
// but two UTF-16 units.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST_F(OutsideLimitsTest, MessageTextsAreBoundedWithAClearRefusal) {
    api::AuthResult bob;
    bob.userID = QStringLiteral("u1002");
    bob.imToken = QString::fromUtf8(tokenOf("bob", "bob-demo-2"));
    test::ImTestLink link(backend.port(), bob);
    // The text limit counts UTF-16 units, so 8,000 emoji make exactly 16,000 and pass, while 8,001
    // make 16,002 and fail. The last row keeps its text short and goes over by its total size:
    // 300,000 bytes against 262,144.
    const struct {
        const char* what;
        Json elems;
        bool taken;
    } rows[] = {
        {"16,000 Chinese characters", {{"textElem", {{"content", repeated("中", 16'000)}}}}, true},
        {"16,001 Chinese characters", {{"textElem", {{"content", repeated("中", 16'001)}}}}, false},
        {"200,000 Chinese characters", {{"textElem", {{"content", repeated("中", 200'000)}}}}, false},
        {"8,000 emoji (16,000 units)", {{"textElem", {{"content", repeated("😀", 8'000)}}}}, true},
        {"8,001 emoji", {{"textElem", {{"content", repeated("😀", 8'001)}}}}, false},
        {"a long mention text", {{"atTextElem", {{"text", repeated("a", 16'001)}}}}, false},
        {"a long quoted message",
         {{"quoteElem", {{"text", "ok"}, {"quoteMessage", {{"textElem", {{"content", repeated("b", 20'000)}}}}}}}}, false},
        {"other members past 256 KiB", {{"textElem", {{"content", "hi"}}}, {"ex", repeated("x", 300'000)}}, false},
    };
    int id = 10;
    for (const auto& row : rows) {
        Json message = {{"clientMsgID", "long-" + std::to_string(id)}, {"sendID", "u1002"}, {"recvID", "u1001"},
                        {"sessionType", 1}, {"contentType", 101}};
        // Lays the row's members over the common ones at the top level. Each row has a clientMsgID
        // of its own, so none can be taken for a resend of another.
        message.update(row.elems);
        const Json answer = link.request({{"type", "send"}, {"message", message}}, ++id);
        if (row.taken) {
            EXPECT_EQ(answer["errCode"], 0) << row.what << ": " << answer.value("errMsg", "");
        } else {
            EXPECT_EQ(answer["errCode"], 1001) << row.what;
            // Either wording will do, because a row can break both limits: 200,000 Chinese
            // characters are too long as a text and, at 600,000 bytes, too large as a message.
            const std::string why = answer.value("errMsg", std::string());
            EXPECT_TRUE(why.find("longer than") != std::string::npos || why.find("larger than") != std::string::npos)
                << row.what << ": " << why;
        }
    }
    EXPECT_EQ(link.socket.state(), QAbstractSocket::ConnectedState) << "the link stays up";
}

TEST_F(OutsideLimitsTest, UploadsGoToDiskAsTheyArriveAndOneUserHasAFewUnderWay) {
    const QByteArray alice = tokenOf("alice", "alice-demo-1");
    constexpr qint64 kSize = 48 * 1024 * 1024;
    const QByteArray half(kSize / 2, 'z');
    auto first = startUpload(alice, kSize, half);
    // The second half has not been sent yet, so a file of 24 MiB can only come from writing the
    // body while it arrives.
    EXPECT_TRUE(waitUntil([&] { return largestIncoming() >= kSize / 2; }, test::kProgramDeadline))
        << "half the body is on disk before the rest comes: " << largestIncoming();

    std::vector<std::unique_ptr<QTcpSocket>> more;
    for (int i = 0; i < 2; ++i) more.push_back(startUpload(alice, kSize, "a"));
    // Waits until three uploads have their files, so that all three are under way before the
    // fourth comes.
    ASSERT_TRUE(waitUntil([&] { return largestIncoming() >= 0 && QDir(dir.path() + "/state/files/incoming")
                                                                        .entryList(QDir::Files).size() >= 3; },
                          test::kProgramDeadline));
    // Small and complete, so the number of open uploads is the only thing left to refuse it for.
    auto fourth = startUpload(alice, 1024, QByteArray(1024, 'q'));
    const Json refused = answerOf(*fourth);
    EXPECT_EQ(refused.value("errCode", -1), 1001) << refused.dump();
    EXPECT_NE(refused.value("errMsg", std::string()).find("too many uploads"), std::string::npos) << refused.dump();

    // Alice's three uploads are still open here, which shows that the count is kept per user.
    auto bobs = startUpload(tokenOf("bob", "bob-demo-2"), 1024, QByteArray(1024, 'b'));
    EXPECT_EQ(answerOf(*bobs).value("errCode", -1), 0) << "another user uploads meanwhile";

    first->write(QByteArray(kSize - half.size(), 'z'));
    const Json done = answerOf(*first);
    ASSERT_EQ(done.value("errCode", -1), 0) << done.dump();
    EXPECT_EQ(done["data"].value("size", qint64(0)), kSize);
    more.clear();  // dropped half-way: their room comes back
    auto again = startUpload(alice, 1024, QByteArray(1024, 'c'));
    EXPECT_EQ(answerOf(*again).value("errCode", -1), 0) << "a finished or dropped upload makes room";
}

TEST_F(OutsideLimitsTest, StrangersGuessingCannotLockTheOwnerOut) {
    // Must come before the guessing: this sign-in is what makes the laptop a device the account
    // already knows.
    ASSERT_EQ(signInCode("alice", "alice-demo-1", "alice-laptop"), 0) << "the owner's device";
    // The first four wrong guesses are answered as wrong (20002) and the fifth starts the wait
    // (20008).
    for (int i = 0; i < 4; ++i) EXPECT_EQ(signInCode("alice", "guess", "stranger"), 20002) << i;
    EXPECT_EQ(signInCode("alice", "guess", "stranger"), 20008) << "guessing waits";
    EXPECT_EQ(signInCode("alice", "alice-demo-1", "stranger"), 20008) << "even the right password, from a stranger";
    EXPECT_EQ(signInCode("alice", "alice-demo-1", "alice-laptop"), 0) << "the owner's device still signs in";
    EXPECT_EQ(call("POST", "/chat-api/account/code/send", {}, {{"email", "alice@zolva.local"}, {"purpose", "login"}})
                  .body.value("errCode", -1),
              0);
    const QString code = backend.printedCode(QStringLiteral("alice@zolva.local"));
    ASSERT_EQ(code.size(), 6);
    EXPECT_EQ(signInCode("alice@zolva.local", nullptr, "alice-phone", code.toStdString()), 0)
        << "so does a verification code, on a new device";

    // One client guessing across accounts waits as well.
    int waited = 0;
    // Counts the waiting answers instead of fixing the guess at which they begin.
    for (const char* who : {"bob", "carol", "nobody-1", "nobody-2"})
        for (int i = 0; i < 5; ++i) waited += signInCode(who, "guess", "stranger") == 20008 ? 1 : 0;
    EXPECT_GT(waited, 0);
    EXPECT_EQ(signInCode("carol", "carol-demo-3", "stranger"), 20008) << "the client's own wait";
    EXPECT_EQ(signInCode("alice", "alice-demo-1", "alice-laptop"), 0) << "the owner's device is apart from it";
}

}  // namespace
