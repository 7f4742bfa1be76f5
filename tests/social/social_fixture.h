#pragma once
// The social stores over one real IM session (stand-in core, local back end,
// fake clock), wired as the app wires them, with per-user back-end replies.
#include "app/social_wiring.h"
#include "im/im_fixture.h"
#include "im/moments/moments_store.h"
#include "im/social/social_stores.h"
#include "ui/chats/chats_env.h"
#include "ui/home/home_services.h"
#include "ui/profile/profile_hooks.h"

#include <QHash>

namespace fenk::test {

class SocialTest : public ImTest {
protected:
    void SetUp() override {
        ImTest::SetUp();
        Preferences::setInstance(&prefs);
        savedHome_ = {ui::HomeServices::I().usUnread, ui::HomeServices::I().chatListHides,
                      ui::HomeServices::I().loadCircle, ui::HomeServices::I().start,
                      ui::HomeServices::I().momentsTabOpen};
        savedChats_ = ui::chats::hooks();
        savedPairsRow_ = ui::profile::profileHooks().publicPairs;
        // Each user's answer for a path; a path not given answers an empty object.
        backend.server.on("*", "/biz/*", [this](const backend::HttpRequest& r) {
            const QString user = QString::fromUtf8(r.header("Authorization")).remove("Bearer tok-");
            ++hits[r.method + " " + r.rawPath];
            if (r.method == "PUT") {
                puts << r.json();
                return backend::HttpReply::json(r.json());  // the server keeps what it was sent
            }
            const Json answer = replies.value(user).value(QString::fromUtf8(r.rawPath));
            return backend::HttpReply::json(answer.is_null() ? Json::object() : answer);
        });
        backend.server.replyJson("GET", "/biz/me/session", {{"revoked", false}});
    }
    void TearDown() override {
        if (im) {
            drain();
            // The session outlives the stores here: its hooks must not reach them.
            im->hooks.attachAccountStores = {};
            im->hooks.detachAccountStores = {};
            im->hooks.reloadPairs = {};
        }
        moments.reset();
        stores.reset();
        book.reset();
        auto& home = ui::HomeServices::I();
        std::tie(home.usUnread, home.chatListHides, home.loadCircle, home.start, home.momentsTabOpen) = savedHome_;
        ui::chats::hooks() = savedChats_;
        ui::profile::profileHooks().publicPairs = savedPairsRow_;
        ImTest::TearDown();
        Preferences::setInstance(nullptr);
    }
    // Boots over the accounts, wires the stores as the app does, and connects.
    Im& wired(const std::vector<Session>& accounts) {
        Im& i = bootWith(accounts);
        book = std::make_unique<channels::ChannelBook>(i, channels::ChannelBookApi::over(i), prefs);
        stores = std::make_unique<social::SocialStores>(i, prefs, book.get());
        app::wireSocialStores(i, *stores);
        moments = std::make_unique<moments::Moments>(i, moments::MomentsApi::over(i), prefs);
        moments->start();
        await(i.connect());
        // Seeding needs the core signed in; under load the sign-in may still be on its way.
        EXPECT_TRUE(waitUntil([] {
            const Json state = stub().state();
            return state.is_object() && state.contains("loginStatus") && state["loginStatus"] == 3;
        })) << "the core never signed in";
        return i;
    }
    int hitCount(const char* what) const { return hits.value(QByteArray(what)); }

    QHash<QString, QHash<QString, Json>> replies;  // user -> raw path -> answer
    QHash<QByteArray, int> hits;
    QList<Json> puts;
    std::unique_ptr<channels::ChannelBook> book;
    std::unique_ptr<social::SocialStores> stores;
    std::unique_ptr<moments::Moments> moments;

private:
    std::tuple<decltype(ui::HomeServices::usUnread), decltype(ui::HomeServices::chatListHides),
               decltype(ui::HomeServices::loadCircle), decltype(ui::HomeServices::start),
               decltype(ui::HomeServices::momentsTabOpen)>
        savedHome_;
    ui::chats::ChatsHooks savedChats_;
    decltype(ui::profile::ProfileHooks::publicPairs) savedPairsRow_;
};

}  // namespace fenk::test
