// Couple tips in an open one-to-one chat name the other person on both
// sides: the tip I sent names my peer from the people cache (a name that
// arrives later lays the row out again), and a tip from the peer names its
// sender, from the tip itself or else from the cache.
#include "chat_fixture.h"

#include "im/kinds/kind_hooks.h"
#include "im/social/social_stores.h"
#include "services/i18n.h"
#include "ui/chat/rows/message_row.h"
#include "ui/chat/rows/row_media.h"

namespace fenk::test {
namespace {

class CoupleTipTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        savedKinds = kinds::KindHooks::I();
    }
    void TearDown() override {
        ChatTest::TearDown();
        stores.reset();
        kinds::KindHooks::I() = savedKinds;
    }
    static Json tip(const std::string& id, const std::string& from, const std::string& to, int n, const Json& data,
                    const std::string& nick = {}) {
        Json m = {{"clientMsgID", id},
                  {"sendID", from},
                  {"recvID", to},
                  {"sessionType", 1},
                  {"contentType", 110},
                  {"status", 2},
                  {"seq", n},
                  {"sendTime", kT0 + n * 1000},
                  {"createTime", kT0 + n * 1000},
                  {"customElem", {{"data", data.dump()}, {"description", ""}, {"extension", ""}}}};
        if (!nick.empty()) m["senderNickname"] = nick;
        return m;
    }
    // The line the chat's own row layout shows for a message now.
    static QString lineOf(ChatPage* page, const std::string& id) {
        const auto state = page->list()->stateOf(QString::fromStdString(id));
        if (!state) return QStringLiteral("<no row>");
        for (const auto& m : page->messages())
            if (m.clientMsgID() == id) {
                const auto row = ui::chat::rows::layoutServiceRow(m, *state, 400,
                                                                   page->findChild<ui::chat::rows::RowMedia*>());
                return ui::chat::rows::serviceLineOf(*row).value_or(QStringLiteral("<not a line>"));
            }
        return QStringLiteral("<no message>");
    }

    kinds::KindHooks savedKinds;
    std::unique_ptr<social::SocialStores> stores;
};

TEST_F(CoupleTipTest, EachSideReadsTheOtherPersonsName) {
    Im& i = start();
    stores = std::make_unique<social::SocialStores>(i, prefs);
    social::installSocialHooks(i, *stores);
    const Json accept = {{"type", "fenk.couple"}, {"op", "accept"}, {"kind", "couple"}, {"since", "2026-12-01"}};
    const Json invite = {{"type", "fenk.couple"}, {"op", "invite"}, {"kind", "couple"}, {"since", "2026-12-01"}};
    ASSERT_EQ(stub().seed({{"users", {{{"userID", "bob"}, {"nickname", "Bob B"}}}},
                           {"messages",
                            {tip("t1", "bob", "alice", 1, invite, "Bobby"), tip("t2", "alice", "bob", 2, accept),
                             tip("t3", "bob", "alice", 3, invite)}}}),
              "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 3; }));
    using i18n::t;
    const QString date = "2026-12-01";
    // My accept names bob once the people cache has him.
    ASSERT_TRUE(waitUntil([&] { return lineOf(page, "t2") == t("couple.tip.accept", {{"name", "Bob B"}, {"date", date}}); }))
        << lineOf(page, "t2").toStdString();
    const struct {
        const char* id;
        QString line;
    } cases[] = {
        {"t1", t("couple.tip.inviteOther", {{"name", "Bobby"}, {"date", date}})},  // the tip's own sender name
        {"t3", t("couple.tip.inviteOther", {{"name", "Bob B"}, {"date", date}})},  // none in the tip: the cache
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(waitUntil([&] { return lineOf(page, c.id) == c.line; })) << c.id << ": " << lineOf(page, c.id).toStdString();
    }
}

}  // namespace
}  // namespace fenk::test
