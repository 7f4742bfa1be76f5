// The groups list, new group, several-friends picker, joining by link or
// token and the invitations page over the stand-in core and the test back end.
#include "chats_fixture.h"

#include "ui/contacts/person_list.h"
#include "ui/kit/page.h"
#include "ui/groups/group_invites_page.h"
#include "ui/groups/groups_list_page.h"
#include "ui/groups/join_group_page.h"
#include "ui/groups/new_group_page.h"
#include "ui/groups/pick_friends.h"
#include "ui/nav/nav.h"

#include <QPointer>
#include <QPushButton>

namespace fenk::test {
namespace {

using ui::groups::GroupInvitesPage;
using ui::groups::GroupsPage;
using ui::groups::NewGroupPage;
using ui::groups::PickFriendsPage;

// Swaps the lookup that nav uses to turn a group id into a conversation for one that notes the id.
// Tests can then tell from opened whether a chat was opened, and for which group.
class GroupsJoinTest : public ChatsTest {
protected:
    void SetUp() override {
        ChatsTest::SetUp();
        // The lookup is a coroutine and takes its strings by value, so they live in its frame and
        // not with the caller. The lambda holds this, so it must not stay installed after the
        // fixture is gone.
        nav::setConversationLookup([this](QString userID, QString groupID) -> QCoro::Task<imsdk::ImConversation> {
            opened << groupID;
            co_return imsdk::ImConversation(Json{{"conversationID", "sg_" + groupID.toStdString()},
                                                 {"groupID", groupID.toStdString()},
                                                 {"userID", userID.toStdString()},
                                                 {"conversationType", 3}});
        });
    }
    void TearDown() override {
        // Puts back a lookup that asks Im before the base class tears down, so nav no longer holds
        // a pointer to this fixture.
        nav::setConversationLookup([](QString userID, QString groupID) {
            return Im::I().conversationFor(std::move(userID), std::move(groupID));
        });
        ChatsTest::TearDown();
    }
    static Json friendRecord(const std::string& id, const std::string& nickname, const std::string& remark = {}) {
        // The shape the server's friend records have: no "userID".
        return {{"friendUserID", id}, {"nickname", nickname}, {"remark", remark}};
    }
    // Presses OK on the confirmation that is about to show.
    void confirmWhenAsked() {
        ASSERT_TRUE(waitUntil([&] { return find(nav.get(), "confirmOk") != nullptr; }));
        ASSERT_TRUE(click(nav.get(), "confirmOk"));
    }

    // Group ids in the order their chats were opened. Tests with several rounds clear it before
    // each one.
    QStringList opened;
};

TEST_F(GroupsJoinTest, PickerKeepsTheOrderOfChoosingAndNeverOffersExcludedFriends) {
    start();
    stub().seed({{"friends", {friendRecord("u1", "Ann"), friendRecord("u2", "Ben"), friendRecord("u3", "Cleo", "Auntie"),
                              friendRecord("u4", "Dan")}}});
    auto* page = open(new PickFriendsPage({.title = "Pick", .actionLabel = "Done", .excluded = {"u2"}}));
    auto* empty = find<QWidget>(page, "pickFriendsEmpty");
    ASSERT_TRUE(empty);
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
    ASSERT_EQ(page->friends().size(), 3u) << "the excluded friend is not offered";
    EXPECT_FALSE(page->actionButton()->isEnabled()) << "nothing chosen yet";
    // Step by step: u3 is chosen, u1 joins it, u3 is taken out, u4 is added, u2 is ignored as
    // excluded, and u3 comes back at the end. That leaves u1, u4, u3.
    for (const char* id : {"u3", "u1", "u3", "u4", "u2", "u3"}) page->toggle(id);
    EXPECT_EQ(page->selected(), (QStringList{"u1", "u4", "u3"})) << "choosing again moves an id last";
    EXPECT_EQ(page->actionButton()->text(), "Done(3)");

    // The query is trimmed and matched without regard to case, so it finds Auntie, the remark of
    // the friend nicknamed Cleo.
    page->setQuery("  AUNT ");
    ASSERT_EQ(page->shownFriends().size(), 1u) << "the remark is the display name";
    page->setQuery("nobody");
    EXPECT_TRUE(page->shownFriends().empty());
    EXPECT_FALSE(empty->isVisible()) << "a query matching nobody shows an empty list, not the empty text";
    EXPECT_EQ(page->actionButton()->text(), "Done(3)") << "choices survive searching";

    std::optional<QStringList> answer;
    bool done = false;
    // The lambda is a temporary that is gone after this statement, while its coroutine runs on.
    // Captures would dangle, so the page and the two result pointers go in as parameters, which
    // are kept in the coroutine's frame. answer and done must outlive the coroutine.
    ui::launch(nav.get(), [](QWidget* from, std::optional<QStringList>* out, bool* flag) -> QCoro::Task<> {
        auto picking = ui::groups::pickFriends(from, {.title = "Again", .actionLabel = "OK", .excluded = {"u1"}});
        *out = co_await std::move(picking);
        *flag = true;
    }(page, &answer, &done));
    // Read without waiting, so the test relies on launch having run the coroutine up to the point
    // where the second picker is on top.
    auto* second = qobject_cast<PickFriendsPage*>(nav->top());
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntil([&] { return second->loaded(); }));
    // u1 was free to choose in the first picker but is excluded in this one, so the toggle does
    // nothing and only u4 is returned.
    second->toggle("u1");
    second->toggle("u4");
    second->confirm();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, QStringList{"u4"}) << "an excluded id never comes back";
}

TEST_F(GroupsJoinTest, PickerLeftWithBackAnswersNothing) {
    start();
    auto* base = open(new ui::Page("base"));
    // Starts with a value, so that finding it empty at the end proves the coroutine stored an
    // empty answer and didn't just leave the variable alone.
    std::optional<QStringList> answer{QStringList{"x"}};
    bool done = false;
    ui::launch(base, [](QWidget* from, std::optional<QStringList>* out, bool* flag) -> QCoro::Task<> {
        auto picking = ui::groups::pickFriends(from, {.title = "Pick", .actionLabel = "Done"});
        *out = co_await std::move(picking);
        *flag = true;
    }(base, &answer, &done));
    // Depth 2 is the base page with the picker on it. Going back before that would not leave the
    // picker.
    ASSERT_TRUE(waitUntil([&] { return nav->depth() == 2; }));
    nav->maybePop();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(answer);
}

TEST_F(GroupsJoinTest, GroupsListReadsEveryPageAndMarksChannels) {
    start();
    Json groups = Json::array();
    // Only group 7 carries the channel mark, and alice is the single member of each group. Rows 7
    // and 8 thus have the same count of 1 and differ only in the wording of the subtitle.
    for (int i = 0; i < 450; ++i)
        groups.push_back({{"groupID", "pg" + std::to_string(i)}, {"groupName", "G" + std::to_string(i)},
                          {"ex", i == 7 ? "{\"channel\":true}" : ""},
                          {"members", {{{"userID", "alice"}, {"roleLevel", 20}}}}});
    stub().seed({{"groups", groups}});
    auto* page = open(new GroupsPage);
    // Waits for the full count as well as for loaded, so the row checks below can't run on a
    // partly filled list. Row 449 then shows that the last groups arrived and stayed in place.
    ASSERT_TRUE(waitUntil([&] { return page->loaded() && page->list()->count() == 450; }));
    EXPECT_EQ(page->list()->item(449).title, "G449") << "in the order received";
    EXPECT_EQ(page->list()->item(7).subtitle, tr("channels.subscribers", {{"n", 1}}));
    EXPECT_EQ(page->list()->item(8).subtitle, tr("groupInfo.memberCount", {{"n", 1}}));
    // Row 3 is group pg3. Its id reaches opened through the lookup installed in SetUp.
    page->list()->activated(3);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.last(), "pg3");
}

TEST_F(GroupsJoinTest, BlankNamesAreRefusedBeforeAnythingIsSent) {
    start();
    auto* page = open(new NewGroupPage);
    // Empty, spaces only, and a mix of tab, space and newline. The same page is used for all
    // three, so a refusal must leave it ready for another try.
    for (const char* name : {"", "   ", "\t \n"}) {
        SCOPED_TRACE(name);
        page->nameField()->setText(name);
        page->create();
        pump();
        EXPECT_EQ(toast(), tr("newGroup.nameRequired"));
    }
    EXPECT_EQ(callCount("create_group"), 0);
}

TEST_F(GroupsJoinTest, ConsentFallbackOnlyForTheConsentRefusalWithMembers) {
    start();
    int invites = 0;
    backend.server.routes().add("POST", "/biz/groups/{id}/members/invite", [&](const backend::HttpRequest& r) {
        ++invites;
        // Always reports u1 as joined and echoes the ids it was sent as pending. For the one
        // member u2 that makes two people invited with one of them pending, which are the numbers
        // in the toast checked below.
        return backend::HttpReply::json({{"joined", {"u1"}}, {"pending", r.json().value("userIDs", Json::array())}});
    });
    // The fallback creates the group a second time and then sends the members one invitation
    // request, hence 2 and 1 in the first row. Without members there is nobody to invite
    // afterwards, so the same refusal simply fails.
    const struct {
        const char* what;
        const char* refusal;  // the first creation's error
        QStringList members;
        int creations, invitations;
        bool opens;
    } cases[] = {
        {"consent refusal with members", "用户设置了进群需要我同意", {"u2"}, 2, 1, true},
        {"other refusal with members", "no such user", {"u2"}, 1, 0, false},
        {"consent refusal alone", "用户设置了进群需要我同意", {}, 1, 0, false},
        {"no refusal", nullptr, {"u2"}, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both counters run on through all the rows, so each row compares the difference from its
        // own start.
        const int createdBefore = callCount("create_group"), invitesBefore = invites;
        opened.clear();
        // The code is the same for both kinds of refusal and only the message differs, so the
        // first two rows show that the page must tell them apart by the text.
        if (c.refusal) stub().script("create_group", {{"errCode", 1505}, {"errMsg", c.refusal}});
        auto* page = open(new NewGroupPage);
        page->nameField()->setText("  Trip  ");
        page->setSelected(c.members);
        page->create();
        // Opening the chat goes back to the first page, which may close this one.
        QPointer<NewGroupPage> alive(page);
        // Done once the page is closed or no longer creating, and a chat or a toast has shown the
        // outcome. The null check has to come first, because the page may be deleted while this
        // waits.
        ASSERT_TRUE(waitUntil([&] { return (!alive || !alive->creating()) && (!opened.isEmpty() || !toast().isEmpty()); }));
        pump();
        EXPECT_EQ(callCount("create_group") - createdBefore, c.creations);
        EXPECT_EQ(invites - invitesBefore, c.invitations);
        EXPECT_EQ(!opened.isEmpty(), c.opens);
        if (c.invitations) { EXPECT_EQ(toast(), tr("util.presence.invitedPending", {{"n", 2}, {"pending", 1}})); }
        // With an empty err the translation gives just the fixed start of the message, so the
        // check doesn't depend on the error text that follows. It needs the placeholder to stand
        // at the end of the translation.
        if (!c.opens) { EXPECT_TRUE(toast().startsWith(tr("newGroup.createFailed", {{"err", ""}}))); }
        // Removes this row's page and handles the events that follow, so the next row starts from
        // the first page.
        nav->popToFirst();
        processEvents();
    }
    const Json created = stub().calls("create_group").back();
    EXPECT_NE(created.dump().find("Trip"), std::string::npos);
}

TEST(GroupsJoinRules, InviteTokenCases) {
    using ui::groups::join_group::inviteToken;
    // In a link the token runs from after join/ to the first character that can't belong to it, so
    // a query or further path is cut off. Text without a link must be a token as a whole, apart
    // from space around it. Letters, digits, - and _ are allowed, and eight characters are the
    // least: Abc1234 has seven and is refused even in a link. The last row is one character over
    // kMaxLinkText.
    const struct {
        QString text;
        std::optional<QString> token;
    } cases[] = {
        {"https://zolva.app/join/AbC_12-xYz90?from=qr", QString("AbC_12-xYz90")},
        {"  https://zolva.app/join/AbC_12-xYz90  ", QString("AbC_12-xYz90")},
        {"see zolva.app/join/abcdefgh/more", QString("abcdefgh")},
        {"https://zolva.app/join/Abc1234?x", std::nullopt},
        {"abcdefgh", QString("abcdefgh")},
        {" abcdefgh\n", QString("abcdefgh")},
        {"abcdefg", std::nullopt},
        {"abcd efgh", std::nullopt},
        {"abcd.efgh", std::nullopt},
        {"", std::nullopt},
        {QString(ui::groups::join_group::kMaxLinkText + 1, 'a'), std::nullopt},
    };
    for (const auto& c : cases) {
        // Cuts the trace to 60 characters, as the last case would otherwise print its whole long
        // text.
        SCOPED_TRACE(c.text.left(60).toStdString());
        EXPECT_EQ(inviteToken(c.text), c.token);
    }
}

TEST_F(GroupsJoinTest, ApprovalNeededJoinOpensNoChat) {
    start();
    int joins = 0;
    backend.server.routes().add("GET", "/biz/invites/{token}", [](const backend::HttpRequest& r) {
        // The token alone decides the path, and the join route below tests for the same one, so
        // the invite and the answer to joining agree.
        const bool apply = r.params.value("token") == "needsApproval1";
        return backend::HttpReply::json({{"groupID", "g9"}, {"groupName", "Club"}, {"memberCount", 12}, {"needApply", apply}});
    });
    backend.server.routes().add("POST", "/biz/invites/{token}/join", [&](const backend::HttpRequest& r) {
        ++joins;
        if (r.params.value("token") == "needsApproval1") return backend::HttpReply::json({{"needApply", true}});
        return backend::HttpReply::json(Json::object());  // no "groupID": the invite's group opens
    });
    auto* base = open(new ui::Page("base"));
    const struct {
        const char* token;
        bool opens;
    } cases[] = {{"needsApproval1", false}, {"joinsAtOnce22", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        // The dialog of the round before must be gone first. Otherwise the wait for confirmOk
        // below could find the old button and click that.
        flushDeletes();
        ASSERT_TRUE(waitUntil([&] { return find(nav.get(), "confirmOk") == nullptr; }));
        opened.clear();
        const int before = joins;
        bool done = false;
        // The token is a QString parameter by value, so the coroutine owns its copy while the
        // dialog waits for an answer.
        ui::launch(base, [](QWidget* from, QString token, bool* flag) -> QCoro::Task<> {
            auto joining = ui::groups::join_group::joinByToken(from, token);
            co_await std::move(joining);
            *flag = true;
        }(base, c.token, &done));
        ASSERT_TRUE(waitUntil([&] { return find(nav.get(), "confirmOk") != nullptr; }));
        auto* ok = find<QPushButton>(nav.get(), "confirmOk");
        auto* body = find<QLabel>(nav.get(), "dialogBody");
        ASSERT_TRUE(ok && body);
        // The button and the body both have to say beforehand whether this is a join or only a
        // request to join.
        EXPECT_EQ(ok->text(), tr(c.opens ? "publicGroups.join" : "joinByLink.apply"));
        EXPECT_EQ(body->text().contains(tr("app.groups.joinGroup.needApproval")), !c.opens);
        ok->click();
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(joins - before, 1);
        if (c.opens) {
            ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
            EXPECT_EQ(opened.last(), "g9");
        } else {
            // Gives a chat opened by mistake the chance to show up before the check that none was.
            pump();
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(toast(), tr("joinByLink.applied"));
        }
    }
}

TEST_F(GroupsJoinTest, DoubleAgreeSendsOnceAndTheAcceptedInvitationLeaves) {
    Im& im = start();
    // The second invitation lacks both names and the creation time, which is what the checks on
    // row 1 of the list need.
    Json invites = {{{"id", "i1"}, {"groupID", "g1"}, {"groupName", "Family"}, {"inviter", "u5"},
                     {"inviterName", "Mum"}, {"createdAt", "2026-01-02T09:05:00Z"}},
                    {{"id", "i2"}, {"groupID", "g2"}, {"inviter", "u6"}}};
    int accepts = 0;
    // Holds invites by reference, so a reload after the acceptance gets the shortened list.
    backend.server.routes().add("GET", "/biz/me/group-invites", [&](const backend::HttpRequest&) {
        return backend::HttpReply::json({{"invites", invites}});
    });
    backend.server.routes().add("POST", "/biz/group-invites/{id}/accept", [&](const backend::HttpRequest&) {
        ++accepts;
        // Drops whichever invitation is first. A second accept would remove i2 as well, so the
        // final count of 1 also depends on a single request.
        invites.erase(invites.begin());
        return backend::HttpReply::json({{"groupID", "g1"}});
    });
    auto* page = open(new GroupInvitesPage);
    ASSERT_TRUE(waitUntil([&] { return page->loaded() && page->invites().size() == 2; }));
    EXPECT_EQ(im.groupInvites.get(), 2);
    EXPECT_EQ(page->list()->item(1).title,
              tr("util.presence.inviteText", {{"who", "u6"}, {"group", "g2"}}))
        << "the ids stand in for missing names";
    EXPECT_TRUE(page->list()->item(1).subtitle.isEmpty()) << "no time without a creation time";
    page->list()->pressButton(0, 1);
    // Pressed again with no events handled in between, so the second press comes before the first
    // has been answered.
    page->list()->pressButton(0, 1);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // Lets a second request, if one was sent, reach the back end before accepts is read.
    pump();
    EXPECT_EQ(accepts, 1) << "a double press accepts once";
    EXPECT_EQ(opened.last(), "g1");
    EXPECT_EQ(page->invites().size(), 1);
    EXPECT_EQ(im.groupInvites.get(), 1);
}

TEST(GroupsJoinRules, InvitationTimeLabel) {
    const QDateTime now(QDate(2026, 3, 4), QTime(18, 0));
    // On the same day as now only the time is shown, with a leading zero for the hour. On another
    // day the month and day come with it, without padding.
    EXPECT_EQ(ui::groups::group_invites::when(QDateTime(QDate(2026, 3, 4), QTime(9, 5)), now), "09:05");
    EXPECT_EQ(ui::groups::group_invites::when(QDateTime(QDate(2026, 2, 28), QTime(21, 7)), now),
              i18n::t("groupInvites.dateTime", {{"m", 2}, {"d", 28}, {"hm", "21:07"}}));
}

}  // namespace
}  // namespace fenk::test
