#pragma once
// The local back end in this process (the program's own server, so links can
// be dropped and refused at will) with three demo users, and a stand-in core
// per user as needed.
#include "backend/program/local_server.h"
#include "backend/program/program_state.h"
#include "core_peer.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace fenk::test {

class RelayWorld : public ::testing::Test {
protected:
    static constexpr const char* kAlice = "u1001";
    static constexpr const char* kBob = "u1002";
    static constexpr const char* kCarol = "u1003";
    static constexpr const char* kAliceBob = "si_u1001_u1002";

    void SetUp() override {
        const PJson seed = {
            {"users",
             {{{"userID", kAlice}, {"username", "alice"}, {"nickname", "Alice"},
               {"password", "alice-pw"}},
              {{"userID", kBob}, {"username", "bob"}, {"nickname", "Bob"}, {"password", "bob-pw"}},
              {{"userID", kCarol}, {"username", "carol"}, {"nickname", "Carol"},
               {"password", "carol-pw"}}}},
            {"groups",
             {{{"groupID", "g1"}, {"name", "Alice and Bob"}, {"owner", kAlice},
               {"members", {kAlice, kBob}}}}}};
        backend::applySeed(seed, server.accounts, server.pub, server.data);
        server.loadData();
        ASSERT_TRUE(server.listen());
        origin = server.http.origin().toString();
        ASSERT_TRUE(dirA.isValid() && dirB.isValid() && dirC.isValid());
    }

    // A signed-in, linked core of a user in slot 0, 1 or 2 (each with its own folder).
    std::unique_ptr<CorePeer> peer(int slot, const char* userID, const char* name,
                                   const char* password) {
        const QTemporaryDir* dirs[] = {&dirA, &dirB, &dirC};
        auto p = std::make_unique<CorePeer>(slot, dirs[slot]->path());
        EXPECT_TRUE(p->init(origin));
        const std::string token = signIn(origin, name, password);
        EXPECT_FALSE(token.empty());
        const PeerAnswer login = p->login(userID, token);
        EXPECT_TRUE(login.done && login.errCode == 0) << login.errMsg;
        EXPECT_TRUE(p->waitIdle());
        return p;
    }
    std::unique_ptr<CorePeer> alice() { return peer(0, kAlice, "alice", "alice-pw"); }
    std::unique_ptr<CorePeer> bob() { return peer(1, kBob, "bob", "bob-pw"); }
    std::unique_ptr<CorePeer> carol() { return peer(2, kCarol, "carol", "carol-pw"); }

    backend::LocalServer server;
    QString origin;
    QTemporaryDir dirA, dirB, dirC;
};

}  // namespace fenk::test
