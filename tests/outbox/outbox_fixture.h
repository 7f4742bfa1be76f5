#pragma once
// The send module over a real Im, the stand-in core and the local back end,
// on the fake clock: the outbox exists before Im connects, as at start-up.
#include "im/im_fixture.h"
#include "im/pipeline/send_setup.h"
#include "imsdk/im_error.h"

namespace fenk::test {

using imsdk::ImMessage;

// What the outbox told its listeners, in order.
struct OutboxEvents {
    std::vector<ImMessage> sent;
    std::vector<std::pair<ImMessage, std::optional<QString>>> failed;
    std::vector<std::pair<QString, ImMessage>> replaced;
    std::vector<std::string> order;  // "sent:<id>", "failed:<id>", "replaced:<old>"
    // What every screen hears: "submitted:<id>@<peer or group>", "sentNow:<id>", "failedNow:<id>:<reason>".
    std::vector<std::string> everywhere;

    void watch(Outbox& box) {
        QObject::connect(&box, &Outbox::sent, &box, [this](const ImMessage& m) {
            sent.push_back(m);
            order.push_back("sent:" + m.clientMsgID());
        });
        QObject::connect(&box, &Outbox::failed, &box,
                         [this](const ImMessage& m, const std::optional<QString>& r) {
                             failed.emplace_back(m, r);
                             order.push_back("failed:" + m.clientMsgID());
                         });
        QObject::connect(&box, &Outbox::replaced, &box,
                         [this](const QString& old, const ImMessage& copy) {
                             replaced.emplace_back(old, copy);
                             order.push_back("replaced:" + old.toStdString());
                         });
        QObject::connect(&box, &Outbox::submitted, &box,
                         [this](const ImMessage& m, const std::optional<QString>& u, const std::optional<QString>& g) {
                             everywhere.push_back("submitted:" + m.clientMsgID() + "@" +
                                                  g.value_or(u.value_or(QString())).toStdString());
                         });
        QObject::connect(&box, &Outbox::sentNow, &box, [this](const ImMessage& m) {
            everywhere.push_back("sentNow:" + m.clientMsgID());
        });
        QObject::connect(&box, &Outbox::failedNow, &box,
                         [this](const ImMessage& m, const std::optional<QString>& r) {
                             everywhere.push_back("failedNow:" + m.clientMsgID() + ":" + r.value_or("").toStdString());
                         });
    }
};

class OutboxTest : public ImTest {
protected:
    void TearDown() override {
        settle();
        setup.reset();
        ImTest::TearDown();
    }

    // Boots Im over the accounts (the first active), makes the send module
    // and connects.
    Outbox& start(const std::vector<Session>& accounts = {account("alice"), account("bob")}) {
        Im& i = bootWith(accounts);
        setup = std::make_unique<SendSetup>(i);
        events.watch(setup->outbox());
        await(i.connect());
        settle();
        return setup->outbox();
    }
    Outbox& box() { return setup->outbox(); }

    ImMessage text(const std::string& content) {
        return await(client->messageManager().createTextMessage(content));
    }
    ImMessage picture() {
        return await(client->messageManager().createImageMessageFromFullPath("/tmp/p.png"));
    }

    // Scripts the core's next answers of sendMessage as errors.
    void failSends(int code, const std::string& message = "no", int times = 1) {
        for (int i = 0; i < times; ++i)
            stub().script("send_message", {{"errCode", code}, {"errMsg", message}});
    }
    // The clientMsgIDs the core was asked to send, in order, and as whom.
    std::vector<std::string> sentIDs() {
        std::vector<std::string> out;
        for (const auto& call : stub().calls("send_message")) out.push_back(messageOf(call)["clientMsgID"]);
        return out;
    }
    static Json messageOf(const Json& call) {
        const Json& m = call["args"]["message"];
        return m.is_string() ? Json::parse(m.get<std::string>()) : m;
    }
    // Moves the fake clock and lets the core's answers arrive.
    void advance(qint64 ms) {
        clock.clock.advance(ms);
        settle();
    }
    // A message the core already holds (for repeated-message look-ups).
    void seedStored(const ImMessage& m, int status) {
        Json stored = m.json();
        stored["status"] = status;
        stored["sendID"] = "alice";
        stored["recvID"] = "bob";
        stored["sessionType"] = 1;
        ASSERT_EQ(stub().seed({{"messages", Json::array({stored})}}), "");
    }
    std::vector<PendingUpload> pendingOf(const QString& user) {
        return setup->pendingUploads().list(user);
    }
    void goOffline() { im->conn.set(ConnState::connecting); }
    void goOnline() { im->conn.set(ConnState::connected); }

    std::unique_ptr<SendSetup> setup;
    OutboxEvents events;
};

}  // namespace fenk::test
