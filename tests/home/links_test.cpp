// Own links to the screens they name; message links to the app or the browser.
#include <gtest/gtest.h>

#include <QHBoxLayout>

#include "services/share_link.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/kit/page.h"
#include "ui/nav/links.h"
#include "ui/nav/pane_host.h"
#include "ui/nav/split.h"

namespace fenk::ui {
namespace {

const QString kNote = "0123456789abcdef01234567";
// Sixteen characters repeated three times make a token of 48.
const QString kLogin = QString("0123456789abcdef").repeated(3);

class LinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedHosts = share_link::linkHosts();
        share_link::setLinkHosts({QUrl("https://api.zolva.test"), "zolva.test"});
        // There is no home page here to set the layout from the window width, so the tests switch
        // it by hand.
        split::wide().set(true);
        root = std::make_unique<Navigator>();
        auto* home = new Page(QString());
        // The widget the links are opened from. It lies outside the pane, which decides where a
        // page goes and when the answer arrives.
        sidebar = new QWidget(home->body());
        auto* row = new QHBoxLayout;
        row->addWidget(sidebar);
        row->addWidget(new PaneHost(home->body()), 1);
        home->bodyLayout()->addLayout(row);
        root->push(home);
        test::showSized(root.get(), 1100, 700);
        // Records the address instead of starting a browser; returning true reports a successful
        // launch.
        links::setLauncher([this](const QString& url) {
            launched.push_back(url);
            return true;
        });
        // A name resolves to "id_" plus itself, so "alice" gives "id_alice". "ghost" is unknown,
        // "broken" fails with an exception, and "myself" resolves to the user's own id. The last
        // function tells bots from people: id_helperbot gets a name back, other ids nothing. Both
        // lookups record what they were asked.
        links::setUserLookup(links::UserLookup{
            []() -> QCoro::Task<> { co_return; },
            [this](QString ref) -> QCoro::Task<std::optional<QString>> {
                resolved.push_back(ref);
                if (ref == "ghost") co_return std::nullopt;
                if (ref == "broken") throw std::runtime_error("server error");
                co_return "id_" + ref;
            },
            [] { return QString("id_myself"); },
            [this](QString userID) -> QCoro::Task<std::optional<QString>> {
                botAsked.push_back(userID);
                if (userID == "id_helperbot") co_return QString("helperbot");
                co_return std::nullopt;
            }});
    }
    // The launcher and the lookup hold a pointer to this fixture, so they are removed before it
    // goes away. The remaining global values go back to their defaults or to the saved hosts.
    void TearDown() override {
        links::setLauncher({});
        links::setUserLookup(std::nullopt);
        split::pane().set(std::nullopt);
        split::wide().set(false);
        root.reset();
        test::flushDeletes();
        share_link::setLinkHosts(savedHosts);
    }
    // The opened page's name and the value it was opened with.
    std::pair<QString, QString> shown() {
        // Without a pane navigator or a page in it the result is a pair of empty strings, which
        // matches none of the expected pages.
        auto* nested = split::paneNavigator();
        QWidget* top = nested ? nested->top() : nullptr;
        if (!top) return {};
        return {top->objectName(), top->property("linkValue").toString()};
    }
    int toasts() { return int(root->overlay()->entries(Overlay::Layer::Toast).size()); }

    share_link::LinkHosts savedHosts;
    std::unique_ptr<Navigator> root;
    QWidget* sidebar = nullptr;
    std::vector<QString> launched, resolved, botAsked;
};

TEST_F(LinksTest, EachKindOpensItsPage) {
    struct Case {
        QString link;
        QString page;
        QString value;
    };
    // A start value makes a user link depend on who it names. For helperbot the bot lookup returns
    // a name, and the page gets it joined to the value by a line break: "helperbot\ngo". Alice is
    // no bot, so the same kind of link falls back to her profile.
    const std::vector<Case> cases = {
        {"https://zolva.test/group-invites", "link:groupInvites", ""},
        {"https://zolva.test/my-bots", "link:myBots", ""},
        {"https://zolva.test/my-bots/new", "link:myBotsNew", ""},
        {"https://zolva.test/my-bots/helper_1", "link:myBot", "helper_1"},
        {"https://zolva.test/bot-square", "link:botSquare", ""},
        {"https://zolva.test/note/" + kNote, "link:note", kNote},
        {"https://zolva.test/c/news_room", "link:channel", "news_room"},
        {"https://zolva.test/join/invite-token-1", "link:joinGroup", "invite-token-1"},
        {"https://zolva.test/u/alice", "link:userProfile", "id_alice"},
        {"https://zolva.test/u/helperbot?startgroup=go", "link:botAddToChat", "helperbot\ngo"},
        {"https://zolva.test/u/alice?startgroup=go", "link:userProfile", "id_alice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // Emptied before each case, so a page left by the previous link cannot pass for this one.
        split::pane().set(std::nullopt);
        EXPECT_TRUE(test::await(links::openShareLink(sidebar, c.link)))
            << "in the wide layout the answer comes as soon as the page is in the pane";
        EXPECT_EQ(shown().first, c.page);
        EXPECT_EQ(shown().second, c.value);
    }
    // The order follows the cases: just the two links with startgroup reach the bot lookup,
    // although the plain link to alice resolves a user too.
    EXPECT_EQ(botAsked, (std::vector<QString>{"id_helperbot", "id_alice"}))
        << "no bot profile is fetched without a start value";
}

TEST_F(LinksTest, UserLinksThatOpenNothing) {
    struct Case {
        QString link;
        int toasts;
    };
    // An unknown name, the user's own name and a failing server. The link still counts as handled,
    // so the answer is true, but no page opens and a toast tells the user.
    for (const auto& c : std::vector<Case>{{"https://zolva.test/u/ghost", 1},
                                           {"https://zolva.test/u/myself", 1},
                                           {"https://zolva.test/u/broken", 1}}) {
        SCOPED_TRACE(c.link.toStdString());
        EXPECT_TRUE(test::await(links::openShareLink(sidebar, c.link)));
        EXPECT_FALSE(split::pane().get().has_value());
        // Toasts from earlier rounds are not cleared here, so a count of 1 in each round also
        // means that a new toast replaces the old one instead of piling up.
        EXPECT_EQ(toasts(), c.toasts);
    }
    EXPECT_FALSE(test::await(links::openShareLink(sidebar, "https://example.com/u/alice")))
        << "a foreign host is no own link";
}

TEST_F(LinksTest, MessageLinksOpenInsideOnlyForInAppKinds) {
    struct Case {
        QString link;
        bool inside;
        bool browser;
    };
    // A link to one's own host is not enough to stay in the app: profile, join and login links go
    // to the browser. A startgroup value with a dot, or one 65 characters long, is not accepted,
    // so such a link is treated like a plain profile link. Other schemes and an address without a
    // host open nothing.
    const std::vector<Case> cases = {
        {"https://zolva.test/c/news_room", true, false},
        {"https://zolva.test/u/helperbot?startgroup=go", true, false},
        {"https://zolva.test/u/alice", false, true},
        {"https://zolva.test/u/alice?startgroup=a.b", false, true},
        {"https://zolva.test/u/alice?startgroup=" + QString(65, 'x'), false, true},
        {"https://zolva.test/join/invite-token-1", false, true},
        {"https://zolva.test/ql/" + kLogin, false, true},
        {"https://example.com/page?q=1", false, true},
        {"javascript:alert(1)", false, false},
        {"file:///etc/passwd", false, false},
        {"http:///no-host", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        split::pane().set(std::nullopt);
        launched.clear();
        test::await(links::openMessageLink(sidebar, c.link));
        EXPECT_EQ(split::pane().get().has_value(), c.inside);
        // Compares the whole list, so the launcher must have been called exactly once and with the
        // link unchanged.
        EXPECT_EQ(launched == std::vector<QString>{c.link}, c.browser);
        // The comparison above would also be false if some other address had been launched, so the
        // list is checked to be empty.
        if (!c.inside && !c.browser) {
            EXPECT_TRUE(launched.empty());
        }
    }
}

TEST_F(LinksTest, NarrowOrInsideThePaneTheAnswerWaitsForThePage) {
    // In the narrow layout the page goes onto the root navigator, over the home page, which makes
    // the depth 2.
    split::wide().set(false);
    auto opened = links::openShareLink(sidebar, "https://zolva.test/my-bots");
    ASSERT_EQ(root->depth(), 2);
    EXPECT_EQ(root->top()->objectName(), "link:myBots");
    // The answer arrives when the page closes, so the pop has to come before the await; in the
    // other order the wait would not end.
    root->pop();
    EXPECT_TRUE(test::await(std::move(opened)));
}

}  // namespace
}  // namespace fenk::ui
