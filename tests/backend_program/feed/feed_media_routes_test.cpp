// The feed's media on the fenk-backend program: uploads served with their
// content type and byte ranges, upload limits by kind from the public
// configuration, the generated demo music in six categories, and the feed
// analytics events with their checks.
#include "backend_program/program_calls.h"

#include "backend/media/byte_ranges.h"
#include "backend/media/file_store.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

#include <set>

using namespace fenk;
using fenk::test::await;

namespace {

// Drives the backend over real HTTP, except that one test asks a FileStore object directly for its
// limits and another writes a bare request head to a socket. The fixture signs alice and bob in
// before each test, and its upload and get helpers turn an asynchronous reply into a plain value
// by waiting until it has finished. Media tests take an address out of an answered envelope or
// track list and fetch it again. Feed events go through call and need the id of a note that the
// sender can see.
struct Fetched {
    int status = 0;
    QByteArray body, type, range;
};

class FeedMediaRoutesTest : public test::ProgramRoutesTest {
protected:
    void SetUp() override {
        alice = tokenOf("alice", "alice-demo-1");
        bob = tokenOf("bob", "bob-demo-2");
    }
    QNetworkAccessManager& nam() {
        static auto* n = new QNetworkAccessManager;  // lives for the process
        return *n;
    }
    // Uploads bytes under a name; the answered envelope.
    Json upload(const QByteArray& token, const QString& name, const QByteArray& bytes) {
        QNetworkRequest request{QUrl(backend.origin() + "/im-api/third/upload?name=" + name)};
        request.setRawHeader("token", token);
        QNetworkReply* reply = nam().post(request, bytes);
        test::waitUntil([&] { return reply->isFinished(); }, test::kProgramDeadline);
        // Exceptions are switched off by the last argument, so an answer that is not JSON gives a
        // discarded value here and the failure shows where the caller indexes it.
        const Json j = Json::parse(reply->readAll().toStdString(), nullptr, false);
        // A reply is released through the event loop, so its body has to be read before this
        // point.
        reply->deleteLater();
        return j;
    }
    Fetched get(const QString& url, const QByteArray& range = {}) {
        QNetworkRequest request{QUrl(url)};
        if (!range.isEmpty()) request.setRawHeader("Range", range);
        QNetworkReply* reply = nam().get(request);
        test::waitUntil([&] { return reply->isFinished(); }, test::kProgramDeadline);
        // Braced values are evaluated from left to right and fill status, body, type and range in
        // that order. Without an HTTP answer the status becomes 0, and a header that was not sent
        // becomes an empty array, which is what the plain 200 rows expect for the range.
        Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                  reply->rawHeader("Content-Type"), reply->rawHeader("Content-Range")};
        reply->deleteLater();
        return f;
    }
    // Takes the first post of the feed as this token sees it, so an event sent with the same token
    // names a note its sender may see. The feed must hold at least one post, since index 0 is read
    // without a check.
    std::string firstVisibleNote(const QByteArray& token) {
        const Json page = call("GET", "/biz/moments/feed", token).body;
        return page["posts"][0]["id"].get<std::string>();
    }

    QByteArray alice, bob;
};

TEST_F(FeedMediaRoutesTest, UploadsAnswerRangesWithTheirContentType) {
    QByteArray bytes;
    // The pattern repeats every 251 bytes, so a slice cut at a slightly wrong offset has different
    // contents. Byte 990, for example, is 990 - 3 * 251 = 237.
    for (int i = 0; i < 1000; ++i) bytes += char(i % 251);
    const Json up = upload(alice, "clip.webm", bytes);
    ASSERT_EQ(up["errCode"], 0) << up.dump();
    const QString url = QString::fromStdString(up["data"]["url"].get<std::string>());

    const Fetched whole = get(url);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.type, "video/webm");
    EXPECT_EQ(whole.body, bytes);
    // The expected body is cut out of the uploaded bytes with from and length. A length of -1
    // leaves the body unchecked, and an empty contentRange expects no such header.
    struct Case {
        const char* range;
        int status;
        qsizetype from, length;
        const char* contentRange;
    };
    // Ranges that can be met give 206, with the end cut back to the last byte: 990-5000 becomes
    // 990-999, the same ten bytes as the suffix -10 (1000 - 10 = 990). A start at 1000 lies past
    // the last byte, 999, and gives 416. Reversed, malformed and multiple ranges are ignored, so
    // the whole file comes back with 200.
    for (const Case& c : std::vector<Case>{{"bytes=0-0", 206, 0, 1, "bytes 0-0/1000"},
                                           {"bytes=100-199", 206, 100, 100, "bytes 100-199/1000"},
                                           {"bytes=900-", 206, 900, 100, "bytes 900-999/1000"},
                                           {"bytes=-10", 206, 990, 10, "bytes 990-999/1000"},
                                           {"bytes=990-5000", 206, 990, 10, "bytes 990-999/1000"},
                                           {"bytes=1000-", 416, 0, -1, "bytes */1000"},
                                           {"bytes=5-2", 200, 0, 1000, ""},
                                           {"bytes=0-1,5-6", 200, 0, 1000, ""},
                                           {"bytes=--1", 200, 0, 1000, ""},
                                           {"bytes=-5--1", 200, 0, 1000, ""}}) {
        const Fetched f = get(url, c.range);
        EXPECT_EQ(f.status, c.status) << c.range;
        EXPECT_EQ(f.range, QByteArray(c.contentRange)) << c.range;
        if (c.length >= 0) {
            EXPECT_EQ(f.body, bytes.mid(c.from, c.length)) << c.range;
        }
    }
    // A page a browser could run goes out as plain bytes.
    const Json page = upload(alice, "page.html", "<script>alert(1)</script>");
    EXPECT_EQ(get(QString::fromStdString(page["data"]["url"].get<std::string>())).type, "application/octet-stream");
}

// Each kind's limit, from the configuration's "upload" (defaults when absent).
TEST(FileStoreLimits, ByKindFromTheConfiguration) {
    backend::AccountService accounts;
    backend::Store store;
    backend::FileStore files(accounts, store);
    constexpr qint64 MiB = 1 << 20;
    EXPECT_EQ(files.limitFor("a.jpg"), 20 * MiB) << "defaults without a configuration";
    EXPECT_EQ(files.limitFor("a.webm"), 200 * MiB);
    EXPECT_EQ(files.limitFor("a.zip"), 200 * MiB);
    // The callback is set on the object that has just answered with defaults, so this also shows
    // that limitFor asks for the configuration again and does not hold on to its first answers.
    files.config = [] { return Json{{"upload", {{"imageMB", 5}, {"videoMB", 100}, {"fileMB", "x"}}}}; };
    // The extension counts whatever its case, and the next check adds a directory in front of the
    // name: neither changes the kind that is found.
    EXPECT_EQ(files.limitFor("A.PNG"), 5 * MiB);
    EXPECT_EQ(files.limitFor("dir/a.mp4"), 100 * MiB);
    EXPECT_EQ(files.limitFor("a.m4a"), 200 * MiB) << "audio counts as a file; a bad value keeps the default";
    EXPECT_EQ(backend::byte_ranges::contentTypeOf("x.SVG"), "application/octet-stream");
}

// The program refuses from the declared size, before any body is sent.
TEST_F(FeedMediaRoutesTest, OversizedUploadsAreRefusedFromTheHead) {
    const Json config = call("GET", "/biz/config", alice).body;
    EXPECT_EQ(config["upload"], Json({{"imageMB", 20}, {"videoMB", 200}, {"fileMB", 200}}));
    // Each declared size is one byte over its limit. For the image that is 20 * 1048576 + 1 =
    // 20971521.
    for (const auto& [name, size] : std::vector<std::pair<const char*, qint64>>{
             {"a.jpg", (20LL << 20) + 1}, {"a.mp4", (200LL << 20) + 1}, {"a.zip", (200LL << 20) + 1}}) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(QUrl(backend.origin()).port()));
        ASSERT_TRUE(socket.waitForConnected(test::kProgramDeadline));
        // The blank line ends the head and no body byte follows, so a server that waited for the
        // body before judging its size would never send the expected answer.
        socket.write("POST /im-api/third/upload?name=" + QByteArray(name) + " HTTP/1.1\r\nHost: x\r\ntoken: " + alice +
                     "\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n");
        QByteArray answer;
        test::waitUntil(
            [&] {
                // The answer may arrive in pieces, so each short wait adds what has come and the
                // text is searched for in the whole.
                socket.waitForReadyRead(50);
                answer += socket.readAll();
                // A closed connection ends the wait as well. A refusal with some other text then
                // fails in the check below without using up the deadline.
                return answer.contains("file too large") || socket.state() != QAbstractSocket::ConnectedState;
            },
            test::kProgramDeadline);
        EXPECT_TRUE(answer.contains("file too large")) << name << ": " << answer.left(200).toStdString();
    }
}

TEST_F(FeedMediaRoutesTest, MusicListsTheGeneratedTracksInSixCategories) {
    const auto a = call("GET", "/biz/music", alice);
    ASSERT_EQ(a.status, 200);
    const Json& tracks = a.body["tracks"];
    ASSERT_TRUE(tracks.is_array());
    // Skipping returns from the test, which keeps tracks[0] further down from being read out of an
    // empty list. The path and token checks at the end are then not run either.
    if (tracks.empty()) GTEST_SKIP() << "no demo media were generated (gst-launch-1.0 missing)";
    std::set<std::string> categories;
    for (const Json& t : tracks) {
        categories.insert(t["category"].get<std::string>());
        EXPECT_GT(t["dur"].get<int>(), 0);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_TRUE(t["url"].get<std::string>().rfind(backend.origin().toStdString() + "/media/demo/", 0) == 0);
    }
    // The set folds tracks of one category together, and the exact comparison fails on a category
    // too many as well as on one too few.
    EXPECT_EQ(categories, (std::set<std::string>{"relax", "happy", "lyrical", "travel", "electronic", "ambient"}));
    // One byte is enough to learn the status, the type and that ranges work for generated media,
    // without loading the track.
    const Fetched head = get(QString::fromStdString(tracks[0]["url"].get<std::string>()), "bytes=0-0");
    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(head.type, "audio/mp4");
    EXPECT_TRUE(head.range.startsWith("bytes 0-0/"));
    // The encoded slash decodes to ../store.db, a name that leads out of the demo directory. It
    // must be answered as not found.
    EXPECT_EQ(get(backend.origin() + "/media/demo/..%2Fstore.db").status, 404);
    EXPECT_EQ(get(backend.origin() + "/media/demo/v01.webm", "bytes=0-3").body, QByteArray("\x1a\x45\xdf\xa3"))
        << "a WebM file";
    EXPECT_EQ(call("GET", "/biz/music", "no-token").status, 401);
}

TEST_F(FeedMediaRoutesTest, FeedEventsAreCheckedAndKept) {
    const std::string note = firstVisibleNote(bob);
    const Json good = {{"t", "imp"}, {"p", note}, {"page", "discover"}, {"pos", 0}};
    EXPECT_EQ(call("POST", "/biz/moments/feed/events", bob, {{"events", {good}}}).body["accepted"], 1);

    Json fifty = Json::array(), fiftyOne;
    for (int i = 0; i < 50; ++i) fifty.push_back(good);
    // The copy is taken at fifty and then grows by one, so the two requests stand on either side
    // of the limit: 50 events are taken and 51 give 413.
    fiftyOne = fifty;
    fiftyOne.push_back(good);
    EXPECT_EQ(call("POST", "/biz/moments/feed/events", bob, {{"events", fifty}}).status, 200);
    EXPECT_EQ(call("POST", "/biz/moments/feed/events", bob, {{"events", fiftyOne}}).status, 413);

    struct Case {
        const char* name;
        Json event;
        int status;
    };
    for (const Case& c : std::vector<Case>{
             {"unknown type", {{"t", "like"}, {"p", note}, {"page", "x"}}, 400},
             {"no post", {{"t", "imp"}, {"p", ""}, {"page", "x"}}, 400},
             {"pct over 100", {{"t", "view"}, {"p", note}, {"page", "video"}, {"pct", 101}}, 400},
             {"ms as text", {{"t", "view"}, {"p", note}, {"page", "video"}, {"ms", "5"}}, 400},
             {"not an object", Json::array(), 400}}) {
        // The bad event travels behind a good one, so a 400 shows that one malformed event refuses
        // the whole request; the good one does not turn it into a partial success.
        const auto a = call("POST", "/biz/moments/feed/events", bob, {{"events", {good, c.event}}});
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body.dump();
    }
    EXPECT_EQ(call("POST", "/biz/moments/feed/events", bob, {{"events", "x"}}).status, 400);

    // A note the caller may not see is skipped, not kept.
    const Json mine = call("POST", "/biz/moments", alice, {{"text", "only me"}, {"visibility", {{"mode", "private"}}}}).body;
    const Json hidden = {{"t", "open"}, {"p", mine["id"]}, {"page", "discover"}, {"pos", 1}};
    const Json answer = call("POST", "/biz/moments/feed/events", bob, {{"events", {good, hidden}}}).body;
    // Unlike a malformed event, one about a hidden note does not fail the request. Both events
    // sent are accounted for: one accepted and one skipped.
    EXPECT_EQ(answer["accepted"], 1);
    EXPECT_EQ(answer["skipped"], 1);
    EXPECT_EQ(call("POST", "/biz/moments/feed/events", "no-token", {{"events", {good}}}).status, 401);
}

}  // namespace
