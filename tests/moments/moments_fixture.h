/*
 * Runs the moments screens against a small in-memory server. SetUp registers the routes, signIn()
 * connects the stores and screens to a session, and host() puts a page into a window. The handlers
 * read and edit the same lists the tests fill, so a post made or deleted through a screen is seen
 * by the next request. Failures are looked up when a request arrives, so they can be switched on
 * halfway through a test. The screens hang on process-wide hooks, which is why signIn() has to be
 * matched by the clean-up in TearDown.
 */
#pragma once
// The moments screens over one real IM session, wired as the app wires them,
// with a small moments back end on loopback: posts paged by id, likes,
// comments, deletes and the inbox paged by time (inclusive), answering as the
// real routes do. A route can be told to fail.
#include "app/moments_wiring.h"
#include "social/social_fixture.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/moments/moments_host.h"
#include "ui/settings/settings_hooks.h"
#include "ui/settings/settings_pages.h"

#include <QUrlQuery>

namespace fenk::test {

using fenk::moments::MomentPost;

class MomentsTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        // Copied before signIn() can wire the screens, so that TearDown can put back what was
        // there before the test.
        savedHome_ = {ui::HomeServices::I().momentsMenuButton, ui::HomeServices::I().momentsComposeButton};
        savedChats_ = ui::chats::hooks();
        // Every moments request is counted as the catch-all counts the others.
        struct Counting {
            MomentsTest* test;
            backend::TestServer& server;
            void on(const QByteArray& method, const QString& pattern, backend::Handler handler) {
                // The wrapper is a local that is gone when SetUp returns, while the handlers live
                // on in the server. So the test pointer and the handler are captured by value, not
                // through the wrapper.
                server.on(method, pattern, [t = test, handler](const backend::HttpRequest& r) {
                    ++t->hits[r.method + " " + r.target];
                    return handler(r);
                });
            }
        } s{this, backend.server};
        // The later route wins, so the one-segment post route goes first and
        // "feed" and "inbox" are not read as post ids.
        s.on("GET", "/biz/moments/{id}", [this](const backend::HttpRequest& r) {
            // The key names the single post without the "/biz" prefix, for instance "GET
            // /moments/flaky", so one post can fail while others still answer.
            if (const int status = failing.value("GET /moments/" + r.params["id"])) return fail(status);
            const Json* p = stored(r.params["id"]);
            return p ? backend::HttpReply::json(*p) : fail(404);
        });
        s.on("GET", "/biz/moments/feed", [this](const backend::HttpRequest& r) { return page(r, feed); });
        s.on("GET", "/biz/moments/user/{id}", [this](const backend::HttpRequest& r) {
            // Filtered before paging, so that page size and cursor count this author's posts
            // alone.
            QList<Json> mine;
            for (const Json& p : feed)
                if (p["author"] == r.params["id"].toStdString()) mine << p;
            auto reply = page(r, mine);
            return reply;
        });
        s.on("GET", "/biz/moments/inbox", [this](const backend::HttpRequest& r) { return inboxPage(r); });
        s.on("POST", "/biz/moments/{id}/like", [this](const backend::HttpRequest& r) {
            // Counts attempts, including those refused or aimed at an unknown post.
            ++likes;
            if (const int status = failing.value("like")) return fail(status);
            Json* p = stored(r.params["id"]);
            if (!p) return fail(404);
            const std::string me = userOf(r).toStdString();
            Json list = Json::array();
            // The user's old like is left out first and added again only when "on" is true. Liking
            // twice therefore still gives one entry, and taking back a like that isn't there
            // changes nothing.
            for (const Json& l : (*p)["likes"])
                if (l["user"] != me) list.push_back(l);
            if (r.json()["on"] == true) list.push_back({{"user", me}});
            (*p)["likes"] = list;
            return backend::HttpReply::json(*p);
        });
        s.on("POST", "/biz/moments/{id}/comments", [this](const backend::HttpRequest& r) {
            if (const int status = failing.value("comment")) return fail(status);
            Json* p = stored(r.params["id"]);
            if (!p) return fail(404);
            // Comments and new posts draw on one serial: after comment "c1" the next post is
            // "new2".
            Json c = {{"id", "c" + std::to_string(++serial)}, {"user", userOf(r).toStdString()},
                      {"text", r.json()["text"]}, {"at", "2026-12-15T10:00:00Z"}};
            (*p)["comments"].push_back(c);
            return backend::HttpReply::json(c);
        });
        s.on("DELETE", "/biz/moments/{id}", [this](const backend::HttpRequest& r) {
            if (const int status = failing.value("delete")) return fail(status);
            for (auto it = feed.begin(); it != feed.end(); ++it)
                if ((*it)["id"] == r.params["id"].toStdString()) {
                    // Erasing invalidates the iterator, so the handler returns at once instead of
                    // going on with the loop.
                    feed.erase(it);
                    return backend::HttpReply::json({{"ok", true}});
                }
            return fail(404);
        });
        s.on("POST", "/biz/moments", [this](const backend::HttpRequest& r) {
            Json p = r.json();
            // The fields a server decides are set over whatever the client sent. The far-off
            // creation time and the prepend go together: they keep feed newest first against posts
            // seeded with earlier dates.
            p["id"] = "new" + std::to_string(++serial);
            p["author"] = userOf(r).toStdString();
            p["createdAt"] = "2099-01-01T00:00:00Z";
            p["likes"] = Json::array();
            p["comments"] = Json::array();
            feed.prepend(p);
            // Stores the body as it was sent, without the id, author and time added above, so a
            // test can check what the screen really asked for.
            posted << r.json();
            return backend::HttpReply::json(p);
        });
    }
    void TearDown() override {
        // The window goes first and its deferred deletes are run, so that no page outlives the
        // store and session it uses. Then the global pointers and hooks are reset, and the base
        // fixture is taken down last.
        host_.reset();
        flushDeletes();
        fenk::moments::Moments::setInstance(nullptr);
        ui::chats::setIm(nullptr);
        std::tie(ui::HomeServices::I().momentsMenuButton, ui::HomeServices::I().momentsComposeButton) = savedHome_;
        ui::chats::hooks() = savedChats_;
        ui::settings::settingsHooks().momentsSettingsPage = {};
        ui::settings::SettingsPages::I().posts = {};
        ui::profile::profileHooks().moments = {};
        SocialTest::TearDown();
    }
    // Signs in as user, wires the stores and the screens as the app does.
    Im& signIn(const QString& user = "alice") {
        // The store and session are made the current ones before the screens are wired. The
        // returned session belongs to the fixture.
        Im& i = wired({account(user)});
        fenk::moments::Moments::setInstance(moments.get());
        ui::chats::setIm(&i);
        app::wireMomentsScreens();
        return i;
    }
    // A navigator window holding page, shown at the given size.
    ui::Navigator* host(QWidget* page, int w = 420, int h = 760) {
        // The previous navigator is destroyed here, so a pointer from an earlier call is dead
        // afterwards. The fixture keeps ownership; the result is valid until the next host() or
        // TearDown.
        host_ = std::make_unique<ui::Navigator>();
        host_->push(page);
        showSized(host_.get(), w, h);
        return host_.get();
    }
    // Matches part of the accessible name of a toast or of a widget inside it. Without a window
    // the answer is false, so it can be polled at any time.
    bool toastShown(const QString& text) {
        if (!host_) return false;
        for (QWidget* w : host_->overlay()->entries(ui::Overlay::Layer::Toast)) {
            if (w->accessibleName().contains(text)) return true;
            for (QWidget* c : w->findChildren<QWidget*>())
                if (c->accessibleName().contains(text)) return true;
        }
        return false;
    }
    static Json post(const QString& id, const QString& author, const QString& at, const QString& text = "hello") {
        return {{"id", id.toStdString()}, {"author", author.toStdString()}, {"text", text.toStdString()},
                {"createdAt", at.toStdString()}, {"likes", Json::array()}, {"comments", Json::array()},
                {"visibility", {{"mode", "public"}}}};
    }
    // Points into feed so that handlers can edit the post in place. The pointer must not be kept
    // across an insert or erase.
    Json* stored(const QString& id) {
        for (Json& p : feed)
            if (p["id"] == id.toStdString()) return &p;
        return nullptr;
    }

    QList<Json> feed;   // newest first
    QList<Json> notes;  // newest first; "at" in milliseconds
    QList<Json> posted;
    QHash<QString, int> failing;  // route name -> status to answer
    // pageSize applies to the post lists; the inbox has its own fixed limit of 20.
    int likes = 0, serial = 0, pageSize = 20;

private:
    // Reads the user out of the token: "Bearer tok-alice" gives "alice". The test accounts' tokens
    // must keep that form.
    static QString userOf(const backend::HttpRequest& r) {
        return QString::fromUtf8(r.header("Authorization")).remove("Bearer tok-");
    }
    static backend::HttpReply fail(int status) {
        // Statuses other than 404 share one text, which tests look for in the toast.
        return backend::HttpReply::json({{"error", status == 404 ? "no such post" : "try later"}}, status);
    }
    // Serves the feed and the author lists, so failing["feed"] stops both. The cursor is
    // exclusive: with a page size of 2 and posts p3, p2, p1, the first page is p3 and p2 with next
    // = p2, and asking before p2 gives p1. An id that isn't in the list gives an empty page.
    backend::HttpReply page(const backend::HttpRequest& r, const QList<Json>& all) {
        if (const int status = failing.value("feed")) return fail(status);
        const QUrlQuery q = r.query();
        const QString before = q.queryItemValue("before");
        Json posts = Json::array();
        bool started = before.isEmpty();
        std::string next;
        for (const Json& p : all) {
            if (!started) {
                started = p["id"] == before.toStdString();
                continue;
            }
            if (int(posts.size()) == pageSize) {
                // Reached only when one more post exists, so a last page that is exactly full
                // carries no next.
                next = posts.back()["id"];
                break;
            }
            posts.push_back(p);
        }
        Json out = {{"posts", posts}};
        if (!next.empty()) out["next"] = next;
        return backend::HttpReply::json(out);
    }
    backend::HttpReply inboxPage(const backend::HttpRequest& r) {
        const QUrlQuery q = r.query();
        const QString before = q.queryItemValue("before");
        inboxCursors << before;
        Json out = Json::array();
        for (const Json& n : notes) {
            // Only later notes are skipped; one at the very time of the cursor is sent again, and
            // the client has to drop the repeat. An empty cursor skips nothing.
            if (!before.isEmpty() && n["atMs"].get<qint64>() > before.toLongLong()) continue;
            if (int(out.size()) == 20) break;
            out.push_back(n);
        }
        return backend::HttpReply::json({{"notes", out}});
    }

public:
    // One entry per inbox request, in order of arrival; the entry is empty when the request named
    // no time.
    QStringList inboxCursors;

private:
    std::unique_ptr<ui::Navigator> host_;
    std::tuple<decltype(ui::HomeServices::momentsMenuButton), decltype(ui::HomeServices::momentsComposeButton)> savedHome_;
    ui::chats::ChatsHooks savedChats_;
};

}  // namespace fenk::test
