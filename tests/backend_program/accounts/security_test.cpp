// Account security on the fenk-backend program itself: a device signed out
// from another one loses its token and its IM link at once, only the token's
// own account's devices can be signed out, and a password change needs the
// old password and then signs every device out.
#include "backend_program/backend_process.h"

#include "api/auth_api.h"
#include "api/biz_api.h"

#include <QWebSocket>

using namespace fenk;
using fenk::test::await;
using fenk::test::BackendProcess;
using fenk::test::waitUntil;

namespace {

// Signs accounts in from named devices against one running program and checks what each token can
// still do after a device is signed out, a password is changed or a second step is turned on.
// signInOn yields the tokens, statusOf turns a call into a plain HTTP status so that refusals
// compare as numbers, and ImLink logs in over a WebSocket to show the effect on a live link. The
// tokens are fetched before the change and tried again after it, so the order of steps matters.
constexpr int kSecurityDeadline = 30'000;

api::AuthResult signInOn(const QString& device, const QString& who, const QString& password) {
    api::AuthApi auth(device);
    auto task = auth.loginWith({who, password, {}, {}});
    return await(std::move(task), kSecurityDeadline);
}

// The HTTP status a call ends with (0: answered).
template <typename T>
int statusOf(QCoro::Task<T>&& task) {
    // Only a BizException becomes a status. Any other exception passes through and fails the test,
    // so it cannot be mistaken for an HTTP refusal.
    try {
        await(std::move(task), kSecurityDeadline);
        return 0;
    } catch (const api::BizException& e) {
        return e.status;
    }
}

// An IM link logged in with a token; errCode of the login answer in code.
struct ImLink {
    QWebSocket socket;
    int code = -1;
    bool closed = false;
    // The constructor returns once the login is answered, the link closes or the deadline passes.
    // The handlers are connected before the socket opens, so no early signal is missed. Afterwards
    // code is still -1 if no answer came, and -2 if the answer had no errCode.
    ImLink(quint16 port, const api::AuthResult& who) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            // With exceptions turned off, text that is not JSON parses to a discarded value, which
            // is_object then rejects. Id 1 is the login request's own, so other frames leave code
            // alone.
            const Json frame = Json::parse(text.toStdString(), nullptr, false);
            if (frame.is_object() && frame.value("id", 0) == 1) code = frame.value("errCode", -2);
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        QObject::connect(&socket, &QWebSocket::connected, [this, who] {
            socket.sendTextMessage(QString::fromStdString(
                Json{{"type", "login"}, {"id", 1}, {"userID", who.userID.toStdString()},
                     {"token", who.imToken.toStdString()}}
                    .dump()));
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/im-ws").arg(port)));
        waitUntil([this] { return code != -1 || closed; }, kSecurityDeadline);
    }
};

// The directory is declared before the program, so it is made first and removed last, after the
// program that keeps its state there has stopped.
class SecurityProgramTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    BackendProcess backend{dir.path()};
};

TEST_F(SecurityProgramTest, SigningOutAnotherDeviceEndsItsSessionAtOnce) {
    const auto desk = signInOn("desk-1", "alice", "alice-demo-1");
    const auto laptop = signInOn("laptop-1", "alice", "alice-demo-1");
    const auto bob = signInOn("bob-desk", "bob", "bob-demo-2");
    api::BizApi deskApi([&] { return desk.imToken; }, [] { return QString(); });
    api::BizApi laptopApi([&] { return laptop.imToken; }, [] { return QString(); });
    api::BizApi bobApi([&] { return bob.imToken; }, [] { return QString(); });
    ImLink laptopLink(backend.port(), laptop);
    ASSERT_EQ(laptopLink.code, 0);

    const auto devices = await(deskApi.devices("desk-1"), kSecurityDeadline);
    ASSERT_EQ(devices.size(), 2);
    // Only the laptop opened an IM link, so it alone counts as online, although the desk is the
    // one asking.
    for (const auto& d : devices) {
        EXPECT_EQ(d.current, d.deviceID == "desk-1") << d.deviceID.toStdString();
        EXPECT_EQ(d.platform, "Windows");
        EXPECT_TRUE(d.lastLogin.has_value());
        EXPECT_EQ(d.online, d.deviceID == "laptop-1") << "linked to the IM server";
    }

    EXPECT_EQ(statusOf(bobApi.logoutDevice("laptop-1", "bob-desk")), 404)
        << "another account's device";
    // Bob's refused call must have had no effect: the laptop's token still works.
    EXPECT_EQ(statusOf(laptopApi.identity()), 0);

    EXPECT_EQ(statusOf(deskApi.logoutDevice("laptop-1", "desk-1")), 0);
    EXPECT_EQ(statusOf(laptopApi.identity()), 401);
    EXPECT_TRUE(waitUntil([&] { return laptopLink.closed; }, kSecurityDeadline)) << "IM link closed";
    // A fresh login with the same token shows that the token itself is dead, not just the link
    // that was closed.
    ImLink again(backend.port(), laptop);
    EXPECT_EQ(again.code, 1501) << "the IM server refuses the old token";
    EXPECT_EQ(statusOf(deskApi.identity()), 0);
    EXPECT_EQ(statusOf(bobApi.identity()), 0);
    EXPECT_EQ(await(deskApi.devices("desk-1"), kSecurityDeadline).size(), 1);
}

TEST_F(SecurityProgramTest, PasswordChangeNeedsTheOldOneThenSignsEveryDeviceOut) {
    const auto desk = signInOn("desk-1", "alice", "alice-demo-1");
    const auto laptop = signInOn("laptop-1", "alice", "alice-demo-1");
    api::BizApi deskApi([&] { return desk.imToken; }, [] { return QString(); });
    api::BizApi laptopApi([&] { return laptop.imToken; }, [] { return QString(); });

    // A well-formed digest of the wrong password gives 403, while text that is no digest gives
    // 400. Neither try may end a session, which the laptop's call confirms.
    EXPECT_EQ(statusOf(deskApi.changePassword(api::md5Hex("nope"), api::md5Hex("fresh-pw"))), 403);
    EXPECT_EQ(statusOf(deskApi.changePassword("not a digest", api::md5Hex("fresh-pw"))), 400);
    EXPECT_EQ(statusOf(laptopApi.identity()), 0);
    EXPECT_EQ(statusOf(deskApi.changePassword(api::md5Hex("alice-demo-1"), api::md5Hex("fresh-pw"))),
              0);
    // The device that made the change loses its token as well, so a new sign-in with the new
    // password follows.
    EXPECT_EQ(statusOf(deskApi.identity()), 401);
    EXPECT_EQ(statusOf(laptopApi.identity()), 401);
    EXPECT_EQ(signInOn("desk-2", "alice", "fresh-pw").userID, "u1001");
}

TEST_F(SecurityProgramTest, TwoStepNeedsTheAccountPasswordAndGuardsTheNextSignIn) {
    const auto desk = signInOn("desk-1", "alice", "alice-demo-1");
    api::BizApi api([&] { return desk.imToken; }, [] { return QString(); });
    EXPECT_EQ(statusOf(api.putTwoStep(true, api::md5Hex("wrong"), "pet")), 403);
    const Json on = await(api.putTwoStep(true, api::md5Hex("alice-demo-1"), "pet"), kSecurityDeadline);
    EXPECT_EQ(on["on"], true);
    EXPECT_EQ(on["hint"], "pet");
    // A device that has not signed in before gives the right password and is still stopped. The
    // answer carries the hint, so the client can show it when asking for the second step.
    api::AuthApi auth("desk-3");
    try {
        await(auth.loginWith({"alice", "alice-demo-1", {}, {}}), kSecurityDeadline);
        ADD_FAILURE() << "signed in without the second step";
    } catch (const api::ApiException& e) {
        EXPECT_EQ(e.code, 20102);
        EXPECT_EQ(e.data.value("hint", ""), "pet");
    }
}

}  // namespace
