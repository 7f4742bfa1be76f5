// What the fenk-backend program refuses on its call routes, as a real server
// does: one table of steps over the demo users, each with the HTTP status it
// must end with, run in order against the running program.
#include "backend_program/im_test_link.h"

#include <functional>

using namespace fenk;
using test::ProgramAnswer;

namespace {

// Posts with free choice of headers, which the device checks need. The parameters are taken by
// value because the coroutine is suspended during the request and references could dangle. A body
// that is not JSON becomes a discarded value instead of an exception, and a request that got no
// HTTP answer has status 0.
QCoro::Task<ProgramAnswer> sendWithHeaders(QByteArray method, QString url, QByteArray token, QByteArray body,
                                           QList<QPair<QByteArray, QByteArray>> headers) {
    static auto* nam = new QNetworkAccessManager;  // lives for the process
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // An empty token sends no Authorization header at all, which is how the row without a token is
    // made.
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    QNetworkReply* reply = nam->sendCustomRequest(request, method, body);
    co_await reply;
    ProgramAnswer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                    Json::parse(reply->readAll().toStdString(), nullptr, false)};
    // The body and status have been copied into the answer by now, so the reply can go.
    reply->deleteLater();
    co_return a;
}

class CallRefusalsTest : public test::ProgramRoutesTest {
protected:
    // The device is given at login because the program compares it with the device header of later
    // calls.
    api::AuthResult signIn(const char* user, const char* password, const char* device) {
        api::AuthApi auth{QString::fromLatin1(device)};
        return test::await(auth.loginWith({user, password, {}, {}}), test::kProgramDeadline);
    }
    // Without a device the header is left out, which is not the same as a wrong one: answering a
    // call with no device gives 400, with another device 403.
    ProgramAnswer post(const QString& path, const api::AuthResult& who, const Json& body = Json::object(),
                       const char* device = nullptr) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (device) headers.append(qMakePair(QByteArray("X-Fenk-Device"), QByteArray(device)));
        return test::await(sendWithHeaders("POST", backend.origin() + "/biz" + path, who.imToken.toUtf8(),
                                     QByteArray::fromStdString(body.dump()), headers),
                     test::kProgramDeadline);
    }
    int status(const QString& path, const api::AuthResult& who, const Json& body = Json::object(),
               const char* device = nullptr) {
        return post(path, who, body, device).status;
    }
    // The data is meant to be a string that itself holds a JSON object. It is typed as Json so
    // that rows can also pass an object or broken text and see it refused.
    static Json signal(const char* type, Json data) { return {{"type", type}, {"data", std::move(data)}}; }
};

// One row of the table: run does the work and returns the HTTP status, or -1 when a check of its
// own failed, which matches no expected value.
struct Step {
    const char* row;
    std::function<int()> run;
    int expected;
};

}  // namespace

// The rows follow one call from dialling to hanging up, then change carol's relations, and share
// their state through the captured variables. Moving a row changes what the later ones meet.
TEST_F(CallRefusalsTest, EveryCallRouteChecksItsCaller) {
    const auto alice = signIn("alice", "alice-demo-1", "alice-pc");
    const auto bob = signIn("bob", "bob-demo-2", "bob-pc");
    // The same user on a second device, for the answer that comes after bob-pc has already taken
    // the call.
    const auto bob2 = signIn("bob", "bob-demo-2", "bob-laptop");
    const auto carol = signIn("carol", "carol-demo-3", "carol-pc");
    // Left as constructed, so its token is empty.
    api::AuthResult nobody;
    // Both stay empty until the row that brings them online, so that bob is offline for the 409
    // before it. They are declared outside the rows to keep the links open until the test ends.
    std::unique_ptr<test::ImTestLink> bobLink, carolLink;
    QString callID;
    // Reads callID when it is called, not when the table is built. The rows are written down
    // before the dial, while the id is still empty.
    auto c = [&](const char* op) { return QStringLiteral("/calls/") + callID + "/" + op; };
    const Json dialBob = {{"to", "u1002"}, {"kind", "voice"}};

    // The refusals between the dial and bob's answer must leave the call ringing, or his answer
    // could not get 200. The oversized signal carries 66,000 characters, just above the 65,536
    // bytes of 64 KiB.
    const std::vector<Step> steps = {
        {"no token", [&] { return status("/calls", nobody, dialBob); }, 401},
        {"a device header of another device", [&] { return status("/calls", alice, dialBob, "bob-pc"); }, 403},
        {"an unknown kind", [&] { return status("/calls", alice, {{"to", "u1002"}, {"kind", "fax"}}); }, 400},
        {"calling oneself", [&] { return status("/calls", alice, {{"to", "u1001"}, {"kind", "voice"}}); }, 400},
        {"an unknown user", [&] { return status("/calls", alice, {{"to", "u9999"}, {"kind", "voice"}}); }, 404},
        {"the callee is offline", [&] { return status("/calls", alice, dialBob, "alice-pc"); }, 409},
        {"bob and carol come online",
         [&] {
             bobLink = std::make_unique<test::ImTestLink>(backend.port(), bob);
             // Carol's link is needed for more than her requests near the end: as she is online,
             // the 409 for alice's second dial cannot mean an offline callee.
             carolLink = std::make_unique<test::ImTestLink>(backend.port(), carol);
             // This row sends no HTTP request; 0 just matches its expected value.
             return 0;
         }, 0},
        {"alice dials bob",
         [&] {
             const ProgramAnswer a = post("/calls", alice, dialBob, "alice-pc");
             // The rows after this one build their paths from this id, so if the dial fails they
             // fail too.
             callID = QString::fromStdString(a.body.value("callID", std::string()));
             // 32 hexadecimal digits of 4 bits each make the 128 bits. An id of another length
             // turns the row into -1 even if the status was 200.
             return callID.size() == 32 ? a.status : -1;  // 128 random bits
         }, 200},
        {"carol answers a call to bob", [&] { return status(c("accept"), carol, {}, "carol-pc"); }, 403},
        {"the caller answers her own call", [&] { return status(c("accept"), alice, {}, "alice-pc"); }, 403},
        {"bob answers naming his other device", [&] { return status(c("accept"), bob, {}, "bob-laptop"); }, 403},
        {"bob answers naming no device", [&] { return status(c("accept"), bob); }, 400},
        {"a signal before the answer", [&] { return status(c("signal"), alice, signal("offer", "{}")); }, 409},
        {"carol pings a call not hers", [&] { return status(c("ping"), carol); }, 403},
        {"carol cancels a call not hers", [&] { return status(c("cancel"), carol); }, 403},
        {"carol calls bob while he rings", [&] {
             // Bob is online now, so this 409 is for being busy: a ringing call is enough, it need
             // not be answered.
             return status("/calls", carol, {{"to", "u1002"}, {"kind", "voice"}}, "carol-pc"); }, 409},
        {"alice calls carol from her call", [&] {
             return status("/calls", alice, {{"to", "u1003"}, {"kind", "voice"}}); }, 409},
        {"bob cancels (only the caller may)", [&] { return status(c("cancel"), bob); }, 403},
        {"bob answers", [&] { return status(c("accept"), bob, {}, "bob-pc"); }, 200},
        {"bob's laptop answers too late", [&] { return status(c("accept"), bob2, {}, "bob-laptop"); }, 409},
        {"bob declines an answered call", [&] { return status(c("decline"), bob); }, 409},
        {"carol signals into the call", [&] { return status(c("signal"), carol, signal("offer", "{}")); }, 403},
        {"an unknown signal type", [&] { return status(c("signal"), alice, signal("video", "{}")); }, 400},
        {"signal data that is no text", [&] { return status(c("signal"), alice, signal("offer", Json::object())); }, 400},
        {"signal data that is no JSON object", [&] { return status(c("signal"), alice, signal("offer", "[1")); }, 400},
        {"a signal over 64 KiB",
         [&] { return status(c("signal"), alice, signal("offer", Json{{"sdp", std::string(66'000, 'x')}}.dump())); }, 413},
        {"an answer's signal reaches bob's call device",
         [&] {
             const int s = status(c("signal"), alice, signal("offer", R"({"sdp":"v=0","type":"offer"})"));
             // A 200 alone does not prove delivery, so the row also waits for the push on bob's
             // link, opened with the login that answered. The searched text has backslashes before
             // its quotes because the signal arrives as JSON inside a JSON string.
             const bool heard = test::waitUntil([&] { return bobLink->heard("\\\"signal\\\""); }, test::kProgramDeadline);
             return heard ? s : -1;
         }, 200},
        {"an unknown step", [&] { return status(c("explode"), alice); }, 404},
        {"alice hangs up", [&] { return status(c("hangup"), alice); }, 200},
        {"a ping of the ended call says why", [&] {
             const ProgramAnswer a = post(c("ping"), bob);
             // Both the status 410 and the reason must be right; another reason gives -1.
             return a.body.value("reason", std::string()) == "done" ? a.status : -1; }, 410},
        {"an answer to an unknown call", [&] { return status("/calls/0000/accept", bob, {}, "bob-pc"); }, 404},
        {"the active call is gone", [&] {
             const ProgramAnswer a = call("GET", "/biz/calls/active", alice.imToken.toUtf8());
             // The key has to be present and null; an answer without it fails the row.
             return a.body.contains("call") && a.body["call"].is_null() ? a.status : -1; }, 200},
        {"a friend who blocked the caller",
         [&] {
             // Carol blocks alice over her own link. If that request fails the row gives -1, so a
             // failed setup is not taken for the program's refusal.
             const Json answer = carolLink->request({{"type", "black"}, {"userID", "u1001"}, {"add", true}}, 900);
             return answer.value("errCode", -1) == 0 ? status("/calls", alice, {{"to", "u1003"}, {"kind", "voice"}}) : -1;
         }, 403},
        {"a user who is no friend",
         [&] {
             // Carol drops bob as a friend. The next row relies on this, as it leaves his dials to
             // her refused.
             const Json answer = carolLink->request({{"type", "friendDelete"}, {"userID", "u1002"}}, 901);
             return answer.value("errCode", -1) == 0 ? status("/calls", bob, {{"to", "u1003"}, {"kind", "voice"}}) : -1;
         }, 403},
        {"too many dials in a minute",
         [&] {
             int last = 0;
             // Stops at the first 429, or after 12 dials with whatever came last. Bob's dials to
             // carol are refused already, so reaching 429 shows that refused dials count towards
             // the limit too. The row comes last because it uses up his allowance.
             for (int i = 0; i < 12 && last != 429; ++i) last = status("/calls", bob, {{"to", "u1003"}, {"kind", "voice"}});
             return last;
         }, 429},
    };
    // A failed row does not stop the loop, so one early failure can bring down rows that build on
    // it; read the first one first.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.row);
        EXPECT_EQ(s.run(), s.expected) << s.row;
    }
}
