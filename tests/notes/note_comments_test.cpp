// Inline comments: anchors follow the text, threads are ordered for the
// panel, mentions are cut out of the text, and two users' comment models stay
// in step through the back end's events (with anchors the server also moves).
// The panel asks before deleting and shows what others wrote as text.
#include "im/notes/note_mention.h"
#include "notes/comments/note_comments_model.h"
#include "notes/delta/delta_json.h"
#include "notes/live/biz_live_transport.h"
#include "notes/live/note_live.h"
#include "notes_world.h"
#include "ui/notes/comments/note_comments_panel.h"
#include "ui/notes/editor/note_text_edit.h"
#include "ui/notes/note_editor_page.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTest>
#include <QUrl>

using namespace fenk;
using fenk::notes::Delta;
using fenk::notes::NoteComment;
using fenk::test::waitUntil;

namespace {

Delta fromJson(const char* text) { return *notes::deltaFromJson(Json::parse(text)); }

NoteComment top(const char* id, qint64 index, qint64 length, qint64 at = 0) {
    NoteComment c;
    c.id = id;
    c.index = index;
    c.length = length;
    c.at = at;
    return c;
}

}  // namespace

TEST(NoteComments, AnchorsFollowTheText) {
    struct Case {
        const char* change;
        qint64 index, length;
        bool gone;
    } cases[] = {
        {R"([{"retain":10},{"insert":"x"}])", 11, 5, false},  // typed at the start: moves
        {R"([{"retain":15},{"insert":"x"}])", 10, 6, false},  // typed at the end: joins
        {R"([{"retain":8},{"delete":12}])", 10, 0, true},     // all of it deleted: gone, index kept
        {R"([{"retain":12},{"delete":2}])", 10, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const auto out = notes::collab::shiftComments({top("a", 10, 5)}, fromJson(c.change));
        EXPECT_EQ(out[0].index, c.index);
        EXPECT_EQ(out[0].length, c.length);
        EXPECT_EQ(out[0].gone, c.gone);
    }
    // A gone comment and a reply never move; a caret comment is never gone.
    NoteComment gone = top("g", 10, 0);
    gone.gone = true;
    NoteComment reply = top("r", 3, 2);
    reply.parent = "a";
    const auto out = notes::collab::shiftComments({gone, reply, top("c", 5, 0)}, fromJson(R"([{"delete":20}])"));
    EXPECT_EQ(out[0], gone);
    EXPECT_EQ(out[1], reply);
    EXPECT_FALSE(out[2].gone);
    EXPECT_EQ(out[2].index, 0);
}

TEST(NoteComments, ThreadsMentionsAndQueries) {
    NoteComment r1 = top("r1", 0, 0, 30), r2 = top("r2", 0, 0, 20), rr = top("rr", 0, 0, 5);
    r1.parent = r2.parent = "b";
    rr.parent = "r1";
    const auto threads = notes::collab::commentThreads({top("a", 9, 1, 2), r1, top("b", 4, 1, 9), top("c", 4, 1, 1), r2, rr});
    ASSERT_EQ(threads.size(), 3);
    EXPECT_EQ(threads[0].root.id, "c");  // same index: older first
    EXPECT_EQ(threads[1].root.id, "b");
    ASSERT_EQ(threads[1].replies.size(), 2);
    EXPECT_EQ(threads[1].replies[0].id, "r2");
    EXPECT_EQ(threads[2].root.id, "a");

    using S = notes::MentionSpan;
    EXPECT_EQ(notes::collab::mentionSpans("hi @Ann Lee and @Ann, Ann", {"Ann", "Ann Lee"}),
              (QList<S>{{"hi ", false}, {"@Ann Lee", true}, {" and ", false}, {"@Ann", true}, {", Ann", false}}));
    EXPECT_EQ(notes::collab::mentionSpans("plain", {}), (QList<S>{{"plain", false}}));
    EXPECT_TRUE(notes::collab::mentionSpans("", {"x"}).isEmpty());

    struct Q {
        const char* text;
        int caret;
        std::optional<QString> want;
    } queries[] = {{"hi @", 4, QString()}, {"hi @an", 6, QString("an")}, {"hi @an x", 8, std::nullopt},
                   {"no at", 5, std::nullopt}, {"@x", 9, std::nullopt}};
    for (const auto& q : queries) EXPECT_EQ(notes::collab::mentionQuery(q.text, q.caret), q.want) << q.text;
}

TEST(NoteComments, ModelsOfTwoUsersStayInStep) {
    test::NotesWorld world;
    const QString id = world.makeNote("0123456789abcdef\n");
    auto aliceApi = world.bizOf("u_alice");
    auto bobApi = world.bizOf("u_bob");
    ui::notes::NoteEditorEnv aliceEnv{aliceApi.get(), "u_alice"};
    ui::notes::NoteEditorEnv bobEnv{bobApi.get(), "u_bob"};
    ui::notes::NoteEditorPage alice(aliceEnv, id), bob(bobEnv, id);
    auto ready = [](const ui::notes::NoteEditorPage& p) {
        return p.docReady() && p.live()->connected() && p.comments() && p.comments()->loaded();
    };
    ASSERT_TRUE(waitUntil([&] { return ready(alice) && ready(bob) && alice.present() == QStringList{"u_bob"}; }));
    // Alice comments on "abc" and mentions Bob through the composer.
    alice.editor()->selectRange(10, 3);
    alice.openComments(true);
    auto* panel = alice.commentsPanel();
    ASSERT_TRUE(panel);
    QTest::keyClicks(panel->input(), "look @u_b");
    ASSERT_EQ(panel->suggestions()->count(), 1);
    panel->pick("u_bob", "u_bob");
    QTest::keyClicks(panel->input(), "please");
    panel->send();
    ASSERT_TRUE(waitUntil([&] { return bob.comments()->comments().size() == 1; }));
    const NoteComment got = bob.comments()->comments()[0];
    EXPECT_EQ(got.text, "look @u_bob please");
    EXPECT_EQ(got.mentions, QStringList{"u_bob"});
    EXPECT_EQ(got.quote, "abc");
    EXPECT_EQ(bob.comments()->openCount(), 1);
    // Bob types before the anchor: both models move it, and so does the server.
    bob.editor()->selectRange(0, 0);
    QTest::keyClicks(bob.editor(), "ZZ");
    ASSERT_TRUE(waitUntil([&] {
        return !alice.comments()->comments().isEmpty() && alice.comments()->comments()[0].index == 12 &&
               bob.comments()->comments()[0].index == 12;
    }));
    auto reloaded = std::make_unique<notes::NoteCommentsModel>(*aliceApi, id);
    test::await(reloaded->load());
    ASSERT_EQ(reloaded->comments().size(), 1);
    EXPECT_EQ(reloaded->comments()[0].index, 12);
    EXPECT_EQ(reloaded->highlights(), (QList<notes::NoteSel>{{12, 3}}));
    // Bob resolves it; the thread is no longer open for Alice.
    test::await(bob.comments()->resolve(bob.comments()->comments()[0], true));
    ASSERT_TRUE(waitUntil([&] { return alice.comments()->openCount() == 0; }));
    EXPECT_TRUE(alice.comments()->highlights().isEmpty());
    // Resolved threads are folded under their count until opened.
    ASSERT_TRUE(waitUntil([&] { return !panel->threads()->toPlainText().contains("please"); }));
    emit panel->threads()->anchorClicked(QUrl("toggle:resolved"));
    EXPECT_TRUE(panel->threads()->toPlainText().contains("please"));
    // Only the author or the owner deletes: Bob may not delete Alice's comment.
    EXPECT_THROW(test::await(bob.comments()->remove(bob.comments()->comments()[0])), api::BizException);
    test::await(alice.comments()->remove(alice.comments()->comments()[0]));
    ASSERT_TRUE(waitUntil([&] { return bob.comments()->comments().isEmpty(); }));
}

TEST(NoteComments, MentionTipsAreReadFromTheirPayload) {
    auto tip = [](const char* data, const char* sender) {
        return Json{{"contentType", 110}, {"sendID", sender}, {"senderNickname", "Ann"},
                    {"customElem", {{"data", data}}}};
    };
    const Json mention = tip(R"({"type":"fenk.note","op":"mention","note":"n1","comment":"c1","title":"Plan"})", "u_ann");
    const auto m = notes::noteMentionOf(mention);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->note, "n1");
    EXPECT_EQ(m->comment, "c1");
    EXPECT_TRUE(notes::noteMentionText(mention, QString("u_me"), std::nullopt)->contains("Ann"));
    EXPECT_TRUE(notes::noteMentionText(mention, QString("u_ann"), QString("Bo"))->contains("Bo"));
    for (const char* bad : {R"({"type":"fenk.note","op":"card","note":"n1"})", R"({"type":"fenk.note","op":"mention","note":""})",
                            "fenk.note not json", R"({"type":"other","op":"mention","note":"n1"})"})
        EXPECT_FALSE(notes::isNoteTip(tip(bad, "u_ann"))) << bad;
}

TEST(NoteComments, MentionedReadersGetOneChatTipFromTheAuthor) {
    test::NotesWorld world;
    const QString id = world.makeNote("text\n");
    world.server.store.edit("notes", id.toStdString())["title"] = "Plan";
    auto bobApi = world.bizOf("u_bob");
    notes::NoteCommentsModel bob(*bobApi, id);
    test::await(bob.load());
    // Alice owns the note, carol reads it, dave does not exist, bob is the author.
    const NoteComment c =
        test::await(bob.add("hi all", {"u_alice", "u_carol", "u_alice", "u_dave", "u_bob"}, 0, 4));
    const auto tipTo = [&](const QString& user) {
        return world.server.relay.messageAt(backend::ImService::singleID("u_bob", user), 1);
    };
    for (const QString user : {"u_alice", "u_carol"}) {
        SCOPED_TRACE(user.toStdString());
        const auto tip = tipTo(user);
        ASSERT_TRUE(tip);
        const Json data = Json::parse(jsafe::text(jsafe::member(*tip, "customElem"), "data"), nullptr, false);
        EXPECT_EQ(jsafe::text(data, "type"), "fenk.note");
        EXPECT_EQ(jsafe::text(data, "note"), id.toStdString());
        EXPECT_EQ(jsafe::text(data, "comment"), c.id.toStdString());
        EXPECT_EQ(jsafe::text(data, "title"), "Plan");
        EXPECT_FALSE(world.server.relay.messageAt(backend::ImService::singleID("u_bob", user), 2))
            << "a repeated mention tips once";
    }
    // Blacklisted authors reach nobody who blocked them.
    world.server.data["blacks"]["u_carol"] = Json::array({"u_bob"});
    test::await(bob.add("again @carol", {"u_carol"}, 0, 4));
    EXPECT_FALSE(world.server.relay.messageAt(backend::ImService::singleID("u_bob", "u_carol"), 2));
}

TEST(NoteComments, AViewerResolvesOnlyTheThreadsTheyStarted) {
    test::NotesWorld world;
    const QString id = world.makeNote("0123456789\n");  // bob edits, carol views
    auto aliceApi = world.bizOf("u_alice"), bobApi = world.bizOf("u_bob"), carolApi = world.bizOf("u_carol");
    notes::NoteCommentsModel alice(*aliceApi, id), bob(*bobApi, id), carol(*carolApi, id);
    test::await(alice.add("alice's", {}, 0, 3));
    test::await(carol.add("carol's", {}, 4, 2));
    for (auto* m : {&alice, &bob, &carol}) test::await(m->load());
    auto byText = [](const notes::NoteCommentsModel& m, const char* text) {
        for (const NoteComment& c : m.comments())
            if (c.text == text) return c;
        return NoteComment{};
    };
    try {
        test::await(carol.resolve(byText(carol, "alice's"), true));
        ADD_FAILURE() << "a viewer resolved someone else's thread";
    } catch (const api::BizException& e) {
        EXPECT_EQ(e.status, 403);
    }
    test::await(carol.resolve(byText(carol, "carol's"), true));
    test::await(bob.resolve(byText(bob, "alice's"), true));
    notes::NoteCommentsModel reloaded(*aliceApi, id);
    test::await(reloaded.load());
    EXPECT_TRUE(byText(reloaded, "alice's").resolved);
    EXPECT_TRUE(byText(reloaded, "carol's").resolved);
}

namespace {

// Alice's editor page in a window with an overlay (the delete question needs
// one), its comments panel open beside the text; the note's comments are put
// on the server as it would list them before the page loads them.
struct CommentsWindow {
    test::NotesWorld world;
    QString id = world.makeNote("0123456789abcdef\n");
    std::unique_ptr<api::BizApi> api = world.bizOf("u_alice");
    ui::Navigator nav;
    QPointer<ui::notes::NoteEditorPage> page;

    explicit CommentsWindow(const Json& comments, std::function<QString(const QString&)> nameOf = {}) {
        world.server.store.edit("notes", id.toStdString())["comments"] = comments;
        ui::notes::NoteEditorEnv env{api.get(), "u_alice"};
        env.nameOf = std::move(nameOf);
        page = new ui::notes::NoteEditorPage(env, id);
        nav.push(page);
        test::showSized(&nav, 1000, 640);
    }
    bool open() {
        if (!waitUntil([&] { return page && page->docReady() && page->comments() && page->comments()->loaded(); }))
            return false;
        page->openComments(false);
        return panel() && waitUntil([&] { return panel()->isVisible() && !panel()->threads()->toPlainText().isEmpty(); });
    }
    ui::notes::NoteCommentsPanel* panel() const { return page ? page->commentsPanel() : nullptr; }
    QTextBrowser* threads() const { return panel()->threads(); }
    // The links of the threads as the panel wrote them, with the text they sit on.
    QList<std::pair<QString, QTextCursor>> links() const {
        QList<std::pair<QString, QTextCursor>> out;
        for (QTextBlock b = threads()->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (const QTextFragment f = it.fragment(); f.charFormat().isAnchor()) {
                    QTextCursor c(threads()->document());
                    c.setPosition(f.position() + f.length() / 2);
                    out.append({f.charFormat().anchorHref(), c});
                }
        return out;
    }
    // A click on the panel's link with this href, where a user would click it.
    bool clickLink(const QString& href) {
        for (const auto& [link, at] : links()) {
            if (link != href) continue;
            QTextCursor c = at;
            threads()->setTextCursor(c);
            threads()->ensureCursorVisible();
            const QPoint p = threads()->cursorRect(c).center();
            QTest::mouseClick(threads()->viewport(), Qt::LeftButton, {}, p);
            return true;
        }
        return false;
    }
    bool onServer(const QString& commentId) {
        for (const Json& c : jsafe::list(*backend::note_book::find(world.server, id), "comments"))
            if (jsafe::text(c, "id") == commentId.toStdString()) return true;
        return false;
    }
    // A button of the dialog on show (one closed before may linger hidden until deleted).
    QPushButton* button(const char* name) { return test::find<QPushButton>(&nav, name); }
};

Json storedComment(const QString& id, const QString& user, const QString& text, const QString& quote = {},
                   const QStringList& mentions = {}) {
    Json m = Json::array();
    for (const QString& who : mentions) m.push_back(who.toStdString());
    return {{"id", id.toStdString()}, {"user", user.toStdString()}, {"text", text.toStdString()},
            {"mentions", m}, {"index", 10}, {"length", 3}, {"quote", quote.toStdString()}, {"parent", ""},
            {"at", 1}, {"resolved", false}, {"resolvedBy", ""}, {"gone", false}};
}

}  // namespace

// Deleting takes a thread away for good: the link asks first. Cancelled,
// nothing is deleted anywhere; confirmed, the comment leaves the server and
// the panel.
TEST(NoteComments, DeletingAsksFirstAndACancelDeletesNothing) {
    CommentsWindow w(Json::array({storedComment("c-keep", "u_bob", "keep me"), storedComment("c-go", "u_alice", "take me")}));
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.threads()->toPlainText().contains("keep me"));

    ASSERT_TRUE(w.clickLink("delete:c-keep"));
    QPushButton* cancel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cancel = w.button("confirmCancel")) && cancel->isVisible(); }))
        << "the link deleted without asking";
    EXPECT_TRUE(w.onServer("c-keep")) << "deleted before the answer";
    cancel->click();
    ASSERT_TRUE(waitUntil([&] {
        test::flushDeletes();
        return !w.button("confirmCancel") || !w.button("confirmCancel")->isVisible();
    }));

    // The other one is deleted through the question's OK; once it is gone
    // everywhere, anything the cancelled one had sent would have arrived too.
    ASSERT_TRUE(w.clickLink("delete:c-go"));
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = w.button("confirmOk")) && ok->isVisible(); }));
    ok->click();
    ASSERT_TRUE(waitUntil([&] {
        return !w.onServer("c-go") && w.page->comments()->comments().size() == 1 &&
               !w.threads()->toPlainText().contains("take me");
    }));
    EXPECT_TRUE(w.onServer("c-keep"));
    EXPECT_EQ(w.page->comments()->comments()[0].id, "c-keep");
    EXPECT_TRUE(w.threads()->toPlainText().contains("keep me"));
}

// What the server and other users wrote is shown as text: names, ids,
// comments and quotes holding markup add no pictures, bold text or links of
// their own, and a hostile id still names its own comment in the actions.
TEST(NoteComments, ServerTextAndIdsAreShownAsText) {
    const QString hostileId = "c1'\"><img src=x.png><a href='delete:c2'>#?/%41";
    const QString nameUser = "<b>bold</b>";
    const QString body = "see <img src=\"q.png\"> & <i>this</i> @<img src=b.png>";
    const QString quote = "<a href='jump:c2'>quoted</a>";
    const auto nameOf = [](const QString& id) {
        return id == "u_bob" ? QStringLiteral("<img src=b.png>") : id;
    };
    CommentsWindow w(Json::array({storedComment(hostileId, nameUser, body, quote, {"u_bob"}),
                                  storedComment("c2", "u_bob", "plain reply text")}),
                     nameOf);
    ASSERT_TRUE(w.open());
    const QString shown = w.threads()->toPlainText();
    for (const QString& text : {nameUser, body, quote, QStringLiteral("<img src=b.png>")})
        EXPECT_TRUE(shown.contains(text)) << "not shown as written: " << text.toStdString() << "\nin: " << shown.toStdString();

    // No picture, no bold run of the name alone, and only the panel's own links.
    QStringList hrefs;
    for (QTextBlock b = w.threads()->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            EXPECT_FALSE(f.charFormat().isImageFormat()) << "a picture from server text";
            EXPECT_FALSE(f.text() == "bold") << "markup of a name was followed";
            EXPECT_FALSE(f.text() == "this" && f.charFormat().fontItalic()) << "markup of a comment was followed";
            if (f.charFormat().isAnchor()) hrefs << f.charFormat().anchorHref();
        }
    ASSERT_FALSE(hrefs.isEmpty());
    QStringList targets;
    for (const QString& href : hrefs) {
        const QUrl url(href);
        ASSERT_TRUE(url.isValid()) << href.toStdString();
        EXPECT_TRUE(QStringList({"jump", "reply", "resolve", "delete", "toggle"}).contains(url.scheme())) << href.toStdString();
        if (url.scheme() != "toggle") targets << url.scheme() + " " + url.path(QUrl::FullyDecoded);
    }
    for (const char* action : {"jump", "reply", "resolve", "delete"})
        EXPECT_TRUE(targets.contains(QString(action) + " " + hostileId)) << action << " of the hostile id";
    // The quote's markup adds no link: c2 is named only by its own thread's.
    EXPECT_EQ(targets.count(QStringLiteral("jump c2")), 1);
    EXPECT_EQ(targets.count(QStringLiteral("delete c2")), 1);

    // The hostile id's delete link deletes that comment and no other.
    QString deleteHref;
    for (const QString& href : hrefs)
        if (QUrl(href).scheme() == "delete" && QUrl(href).path(QUrl::FullyDecoded) == hostileId) deleteHref = href;
    ASSERT_TRUE(w.clickLink(deleteHref));
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = w.button("confirmOk")) && ok->isVisible(); }));
    ok->click();
    ASSERT_TRUE(waitUntil([&] { return !w.onServer(hostileId) && w.page->comments()->comments().size() == 1; }));
    EXPECT_TRUE(w.onServer("c2"));
    EXPECT_FALSE(w.threads()->toPlainText().contains(nameUser));
}
