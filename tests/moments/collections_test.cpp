// Note collections on real widgets over the session and a loopback back end
// that keeps collections as the real one does (owner-only changes): the
// composer's collection sheet, the collection page with its owner tools and
// rollback, the album's shelf, and the note page's collection bar, comment
// deletion rights and block entry.
#include "feed/coll_choice.h"
#include "moments/moments_fixture.h"
#include "ui/feed/collection_page.h"
#include "ui/feed/collection_shelf.h"
#include "ui/feed/collection_view.h"
#include "ui/feed/note_comments.h"
#include "ui/feed/note_detail_page.h"
#include "ui/kit/modal.h"
#include "ui/media/gallery_state.h"
#include "ui/media/media_frame.h"
#include "ui/media/media_gallery.h"
#include "ui/media/media_viewers.h"
#include "ui/media/viewer_route.h"
#include "ui/moments/album_page.h"
#include "ui/moments/compose_note.h"
#include "ui/moments/compose_page.h"
#include "ui/pickers/pick_collection.h"
#include "ui/theme/theme_controller.h"
#include "util/detach.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

namespace fenk::test {
namespace {

using fenk::feed::CollChoice;
using ui::feed::CollectionPage;
using ui::feed::CollectionView;
using Tool = ui::feed::CollectionView::Tool;

// The picked key is empty for none, "new" for a typed name, or the id of a listed collection. The
// typed text matters only with "new", which is why the first case ignores it.
TEST(CollChoice, DoneAnswersTheListedCollectionANewNameOrNothing) {
    // Two collections share the name Trip, so that the reuse of a typed name has to settle on one
    // of them, the first in the list.
    const QList<api::CollSummary> mine = {{"c1", "Trip", "", 2}, {"c2", "Food", "", 1}, {"c3", "Trip", "", 0}};
    struct Case {
        const char* name;
        QString picked, typed;
        std::optional<CollChoice> want;
    };
    const std::vector<Case> cases = {
        {"none picked", "", "Trip", std::nullopt},
        {"a listed id", "c2", "", CollChoice{"c2", "Food"}},
        {"an id no longer listed", "c9", "", std::nullopt},
        {"a typed name of an existing one reuses the first of that name", "new", "  Trip ", CollChoice{"c1", "Trip"}},
        {"names differ in case: a new collection", "new", "trip", CollChoice{std::nullopt, "trip"}},
        {"a blank name is no choice", "new", "   ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(feed::chooseCollection(c.picked, c.typed, mine), c.want);
    }
    // The way back from a choice to the key the sheet marks: no choice gives the empty key, a
    // choice without an id gives "new", any other its id.
    EXPECT_EQ(feed::pickedKeyOf(std::nullopt), QString());
    EXPECT_EQ(feed::pickedKeyOf(CollChoice{std::nullopt, "Trip"}), QString("new"));
    EXPECT_EQ(feed::pickedKeyOf(CollChoice{"c1", "Trip"}), QString("c1"));
    // An existing collection is sent by id alone and a new one by name alone, so the server never
    // gets both.
    EXPECT_EQ(CollChoice({"c1", "Trip"}).toJson(), Json({{"id", "c1"}}));
    EXPECT_EQ(CollChoice({std::nullopt, "Trip"}).toJson(), Json({{"name", "Trip"}}));
}

// Plays the server side of collections in memory. The handlers read and change colls, and log
// requests in collPuts and blocked, so a test can compare what the page shows with what the server
// holds. Changes are accepted only from the owner.
class CollectionsTest : public MomentsTest {
protected:
    void SetUp() override {
        MomentsTest::SetUp();
        auto& s = backend.server;
        // The user is read from the token itself: "Bearer tok-alice" becomes "alice", which is
        // then compared with the stored owner.
        const auto user = [](const backend::HttpRequest& r) {
            return QString::fromUtf8(r.header("Authorization")).remove("Bearer tok-").toStdString();
        };
        const auto refuse = [](int status) { return backend::HttpReply::json({{"error", "not your collection"}}, status); };
        s.on("GET", "/biz/moments/notes/collections", [this, user](const backend::HttpRequest& r) {
            return backend::HttpReply::json({{"collections", summaries(user(r))}});
        });
        s.on("GET", "/biz/moments/notes/collections/user/{id}", [this](const backend::HttpRequest& r) {
            return backend::HttpReply::json({{"collections", summaries(r.params["id"].toStdString())}});
        });
        s.on("GET", "/biz/moments/notes/collections/{id}", [this, refuse](const backend::HttpRequest& r) {
            const std::string id = r.params["id"].toStdString();
            if (!colls.contains(id)) return refuse(404);
            Json posts = Json::array();
            // The posts follow the order of the items, which is the order the page shows. An id
            // without a stored post is left out.
            for (const Json& item : colls[id]["items"])
                if (const Json* p = stored(QString::fromStdString(item.get<std::string>()))) posts.push_back(*p);
            return backend::HttpReply::json({{"name", colls[id]["name"]}, {"owner", colls[id]["owner"]}, {"posts", posts}});
        });
        s.on("PUT", "/biz/moments/notes/collections/{id}", [this, user, refuse](const backend::HttpRequest& r) {
            const std::string id = r.params["id"].toStdString();
            // Logged before any check, so refused changes are counted as well.
            collPuts << r.json();
            // A status set under "put" refuses the change before colls is touched, which lets a
            // test see a rollback against unchanged server data.
            if (failing.value("put")) return refuse(failing.value("put"));
            if (!colls.contains(id) || colls[id]["owner"] != user(r)) return refuse(403);
            const Json body = r.json();
            // Name and items are changed independently: a rename sends no items and a move sends
            // no name, and the absent one stays as it is.
            if (body.contains("name")) colls[id]["name"] = body["name"];
            if (body.contains("items")) colls[id]["items"] = body["items"];
            return backend::HttpReply::json(colls[id]);
        });
        s.on("DELETE", "/biz/moments/notes/collections/{id}", [this, user, refuse](const backend::HttpRequest& r) {
            const std::string id = r.params["id"].toStdString();
            if (!colls.contains(id) || colls[id]["owner"] != user(r)) return refuse(403);
            colls.erase(id);
            return backend::HttpReply::json({{"ok", true}});
        });
        s.on("DELETE", "/biz/moments/notes/collections/{id}/items/{post}", [this, user, refuse](const backend::HttpRequest& r) {
            const std::string id = r.params["id"].toStdString();
            if (!colls.contains(id) || colls[id]["owner"] != user(r)) return refuse(403);
            // The list is rebuilt without the given post. A post that is not in it changes nothing
            // and is still answered with ok.
            Json kept = Json::array();
            for (const Json& item : colls[id]["items"])
                if (item != r.params["post"].toStdString()) kept.push_back(item);
            colls[id]["items"] = kept;
            return backend::HttpReply::json({{"ok", true}});
        });
        s.on("POST", "/biz/square/blocks", [this](const backend::HttpRequest& r) {
            blocked << r.json();
            return backend::HttpReply::json({{"ok", true}});
        });
    }
    Json summaries(const std::string& owner) {
        Json out = Json::array();
        // The count is taken from the items at each request, so it follows moves and removals
        // without being stored.
        for (const auto& [id, c] : colls.items())
            if (c["owner"] == owner)
                out.push_back({{"id", id}, {"name", c["name"]}, {"cover", ""}, {"count", c["items"].size()}});
        return out;
    }
    // A note of author in the fixture's feed; media "video" gives it a video.
    void note(const QString& id, const QString& author, const QString& title, const QString& media = {}) {
        // An empty title also leaves the text empty, which gives a note with no words at all.
        Json p = post(id, author, "2026-12-15T09:00:00Z", title.isEmpty() ? QString() : "text of " + title);
        p["note"] = true;
        p["title"] = title.toStdString();
        p["visibility"] = {{"mode", "square"}};
        if (media == "video")
            p["media"] = Json::array({{{"type", "video"}, {"url", "/media/demo/v01.webm"}, {"thumb", "/media/story/s01.jpg"},
                                       {"w", 360}, {"h", 640}}});
        feed << p;
    }
    void collection(const std::string& id, const std::string& owner, const std::string& name, Json items) {
        colls[id] = {{"name", name}, {"owner", owner}, {"items", std::move(items)}};
    }
    CollectionPage* openPage(const QString& id) {
        auto* page = new CollectionPage(id);
        host(page, 420, 760);
        // A page that does not finish loading is reported here but still returned, so the caller
        // never gets a null pointer.
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        return page;
    }
    QStringList order(const CollectionPage* page) const {
        QStringList ids;
        for (const auto& n : page->notes()) ids << n.id;
        return ids;
    }
    // The row is counted in the view, where row 0 is the owner's, so the first note is row 1. An
    // empty rectangle means the row does not offer this tool.
    void clickTool(CollectionPage* page, int row, Tool tool) {
        const QRect box = page->view()->toolRect(row, tool);
        ASSERT_FALSE(box.isEmpty());
        QTest::mouseClick(page->view()->viewport(), Qt::LeftButton, {}, box.center());
    }
    void confirmDialog(QWidget* inside) {
        // The dialog is searched for from the window down, as it need not be a child of the page
        // that asked for it.
        ASSERT_TRUE(waitUntil([&] { return find<QWidget>(inside->window(), "confirmOk") != nullptr; }));
        ASSERT_TRUE(click(inside->window(), "confirmOk"));
    }

    // The server's collections by id, each with name, owner and items. Items are post ids in
    // display order.
    Json colls = Json::object();
    // Bodies of the change requests and of the block requests, in order of arrival.
    QList<Json> collPuts, blocked;
};

TEST_F(CollectionsTest, TheOwnerMovesNotesAtOnceAndARefusedMoveComesBackWithAToast) {
    signIn("alice");
    note("n1", "alice", "First", "video");
    note("n2", "alice", "Second");
    note("n3", "alice", "");
    collection("c1", "alice", "Trip", Json::array({"n1", "n2", "n3"}));
    CollectionPage* page = openPage("c1");
    ASSERT_TRUE(page->mine());
    EXPECT_EQ(page->name(), QString("Trip"));
    EXPECT_EQ(page->view()->count(), 1 + 3 + 2) << "owner row, three notes, rename and delete";
    // The first note cannot move up and the last cannot move down; the buttons in between are
    // open.
    EXPECT_FALSE(page->view()->toolEnabled(1, Tool::up));
    EXPECT_TRUE(page->view()->toolEnabled(1, Tool::down));
    EXPECT_FALSE(page->view()->toolEnabled(3, Tool::down));
    EXPECT_TRUE(page->view()->toolEnabled(3, Tool::remove));

    // Row 1 is n1, so moving it down gives n2, n1, n3. The check right after the click runs before
    // any waiting, so the new order cannot come from an answer.
    clickTool(page, 1, Tool::down);
    EXPECT_EQ(order(page), QStringList({"n2", "n1", "n3"})) << "shown before the server answers";
    ASSERT_TRUE(waitUntil([&] { return !collPuts.isEmpty(); }));
    EXPECT_EQ(collPuts.last(), Json({{"items", {"n2", "n1", "n3"}}}));

    // Set only after the first change has arrived, so that one is stored and the next is refused.
    failing["put"] = 500;
    // Row 2 is n1 again after the first move. Moving it up shows n1, n2, n3 for a moment, then the
    // refusal brings back n2, n1, n3, the last order the server took, not the one the page was
    // opened with.
    clickTool(page, 2, Tool::up);
    EXPECT_EQ(order(page), QStringList({"n1", "n2", "n3"}));
    ASSERT_TRUE(waitUntil([&] { return order(page) == QStringList({"n2", "n1", "n3"}); }));
    EXPECT_TRUE(waitUntil([&] { return toastShown(""); })) << "the refusal is told";
    EXPECT_EQ(colls["c1"]["items"], Json({"n2", "n1", "n3"}));
}

// Covers both guards: the page offers no tools to bob, and the server answers 403 to a move that
// skips the buttons because alice is the stored owner.
TEST_F(CollectionsTest, AnotherUsersCollectionHasNoToolsAndTheServerRefusesAForgedMove) {
    signIn("bob");
    note("n1", "alice", "First");
    note("n2", "alice", "Second");
    collection("c1", "alice", "Trip", Json::array({"n1", "n2"}));
    CollectionPage* page = openPage("c1");
    EXPECT_FALSE(page->mine());
    EXPECT_EQ(page->view()->count(), 1 + 2) << "no rename or delete rows";
    EXPECT_TRUE(page->view()->toolRect(1, Tool::down).isEmpty());
    // A move sent anyway is refused by the server and the order comes back.
    await(page->move(0, 1));
    EXPECT_EQ(order(page), QStringList({"n1", "n2"}));
    EXPECT_EQ(colls["c1"]["items"], Json({"n1", "n2"}));
    EXPECT_TRUE(waitUntil([&] { return toastShown(""); }));
}

TEST_F(CollectionsTest, RemovingTheLastNoteRenamingAndDeletingTheCollection) {
    signIn("alice");
    note("n1", "alice", "Only");
    collection("c1", "alice", "Trip", Json::array({"n1"}));
    // A page below the collection page gives the navigator something to return to, so that a depth
    // of 1 later shows that the deletion closed the page.
    auto* under = new QWidget;
    ui::Navigator* nav = host(under, 420, 760);
    auto* page = new CollectionPage("c1");
    nav->push(page);
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));

    clickTool(page, 1, Tool::remove);
    confirmDialog(page);
    ASSERT_TRUE(waitUntil([&] { return page->notes().isEmpty(); }));
    // With the last note gone, a row saying so takes the place where the notes began.
    EXPECT_EQ(page->view()->kindAt(1), CollectionView::Kind::empty);
    EXPECT_EQ(colls["c1"]["items"], Json::array());

    // Blank or unchanged names send nothing.
    for (const QString& typed : {QString("   "), QString("Trip"), QString("Trips")}) {
        // The rename waits for its prompt, so it is started without being awaited; awaiting it
        // here would never get to the code that fills in the prompt.
        fenk::detach(page->rename(), "rename");
        ASSERT_TRUE(waitUntil([&] { return find<QLineEdit>(page->window(), "promptField") != nullptr; }));
        auto* field = find<QLineEdit>(page->window(), "promptField");
        field->setText(typed);
        ASSERT_TRUE(click(page->window(), "promptOk"));
        // Clears away the closed prompt, as the next round would otherwise find the old field
        // instead of its own.
        flushDeletes();
    }
    ASSERT_TRUE(waitUntil([&] { return page->name() == "Trips"; }));
    // Three rounds lead to one request, for "Trips". The removal above does not count here because
    // it uses the delete route for items.
    EXPECT_EQ(collPuts.size(), 1);
    EXPECT_EQ(collPuts.last(), Json({{"name", "Trips"}}));

    QPointer<CollectionPage> alive(page);
    fenk::detach(page->deleteCollection(), "delete");
    confirmDialog(page);
    ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1; }));
    EXPECT_FALSE(colls.contains("c1"));
}

TEST_F(CollectionsTest, TheComposerSheetPicksAnExistingANewOrNoCollectionAndThePostCarriesIt) {
    signIn("alice");
    collection("c1", "alice", "Trip", Json::array());
    collection("c2", "alice", "Food", Json::array());
    auto* page = new ui::moments::ComposePage(ui::moments::ComposeStart::text);
    page->setNoteMode(true);
    host(page, 420, 760);
    auto* rows = page->noteRows();
    ASSERT_NE(rows, nullptr);
    // A closed sheet is gone once deferred deletes ran.
    const auto sheetGone = [&] {
        // Deferred deletes are run on each try, since a closed sheet can still be found by name
        // until it is destroyed.
        return waitUntil([&] {
            flushDeletes();
            return find<ui::pickers::CollSheet>(page->window(), "coll-sheet") == nullptr;
        });
    };
    const auto openSheet = [&]() -> ui::pickers::CollSheet* {
        // Waits for the previous sheet to go first, or the search below could return the one that
        // is closing. The returned pointer is good only until this sheet is closed.
        EXPECT_TRUE(sheetGone());
        EXPECT_TRUE(click(page, "note-coll"));
        ui::pickers::CollSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = find<ui::pickers::CollSheet>(page->window(), "coll-sheet");
            return sheet && !sheet->loading();
        }));
        return sheet;
    };

    auto* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->picked(), QString()) << "no choice marks the none row";
    sheet->nameField()->setFocus();
    // Typing alone moves the mark to the new-name row, without a click on it. The name is trimmed
    // when done is pressed, so " Trip " finds the listed c1.
    QTest::keyClicks(sheet->nameField(), " Trip ");
    EXPECT_EQ(sheet->picked(), QString("new"));
    ASSERT_TRUE(click(sheet, "coll-done"));
    ASSERT_TRUE(waitUntil([&] { return rows->collection().has_value(); }));
    EXPECT_EQ(rows->collection(), CollChoice({"c1", "Trip"})) << "the existing collection of that name";

    // A new name, then dismissing keeps it.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->picked(), QString("c1"));
    sheet->pick("new");
    sheet->nameField()->setText("Walks");
    ASSERT_TRUE(click(sheet, "coll-done"));
    ASSERT_TRUE(waitUntil([&] { return rows->collection() == CollChoice({std::nullopt, "Walks"}); }));
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->nameField()->text(), QString("Walks"));
    // Picks another row before leaving, so the check below can tell a dismissal from a confirmed
    // choice.
    sheet->pick("c2");
    // A tap outside (or back) dismisses the sheet without a result.
    ui::ModalRoute::of(sheet)->dismiss();
    ASSERT_TRUE(sheetGone());
    // Lets pending events run, so a result that arrives late would show up before the choice is
    // compared.
    processEvents();
    EXPECT_EQ(rows->collection(), CollChoice({std::nullopt, "Walks"}));

    // The title is trimmed, and both marks of "##city" are taken off. The topics list the one
    // added by hand first and then the tag found in the text, which gives city and rain.
    rows->titleField()->setText("  Rainy walk ");
    rows->topicField()->setText("##city");
    rows->addTopic();
    page->field()->setPlainText("Out in the #rain");
    const Json body = page->requestBody();
    EXPECT_EQ(body["title"], "Rainy walk");
    EXPECT_EQ(body["topics"], Json({"city", "rain"}));
    EXPECT_EQ(body["collection"], Json({{"name", "Walks"}}));
    EXPECT_EQ(body["note"], true);

    // No collection at all.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // The empty key is the none row. Confirming it clears the earlier choice, and the body then
    // has no collection field at all.
    sheet->pick("");
    ASSERT_TRUE(click(sheet, "coll-done"));
    ASSERT_TRUE(waitUntil([&] { return !rows->collection().has_value(); }));
    EXPECT_FALSE(page->requestBody().contains("collection"));
}

TEST_F(CollectionsTest, TheAlbumShowsTheShelfOnlyWithCollectionsAndACardOpensThePage) {
    signIn("alice");
    note("n1", "bob", "Bob's");
    collection("c1", "bob", "Bob trips", Json::array({"n1"}));
    ui::Navigator* nav = host(new ui::moments::AlbumPage("bob"), 420, 760);
    auto* shelf = find<ui::feed::CollectionShelf>(nav, "coll-shelf");
    ASSERT_NE(shelf, nullptr);
    ASSERT_TRUE(waitUntil([&] { return shelf->isVisible() && shelf->collections().size() == 1; }));
    QTest::mouseClick(shelf, Qt::LeftButton, {}, shelf->cardRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CollectionPage*>(nav->top()) != nullptr; }));

    auto* carols = new ui::moments::AlbumPage("carol");
    nav->push(carols);
    auto* none = find<ui::feed::CollectionShelf>(carols, "coll-shelf");
    ASSERT_NE(none, nullptr);
    bool loaded = false;
    // The shelf is hidden both before loading and when there is nothing to show, so visibility
    // alone proves nothing. The signal tells the two apart and is connected before events run
    // again.
    QObject::connect(none, &ui::feed::CollectionShelf::loaded, none, [&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_FALSE(none->isVisible()) << "no collections: no shelf and no head";
}

TEST_F(CollectionsTest, TheNotePageOpensItsCollectionDeletesCommentsByRightAndBlocksASquareAuthor) {
    signIn("alice");
    note("n1", "bob", "Bob's note");
    Json& n1 = *stored("n1");
    // The link to the collection is part of the note's own data. It must be set before the page is
    // built from that data below, as must the comments.
    n1["coll"] = {{"id", "c1"}, {"name", "Bob trips"}, {"index", 1}, {"total", 1}};
    n1["comments"] = Json::array({{{"id", "k1"}, {"user", "alice"}, {"text", "mine"}, {"at", "2026-12-15T10:00:00Z"}},
                                  {{"id", "k2"}, {"user", "carol"}, {"text", "carol's"}, {"at", "2026-12-15T10:01:00Z"}}});
    collection("c1", "bob", "Bob trips", Json::array({"n1"}));
    auto* page = new ui::feed::NoteDetailPage(MomentPost::fromJson(n1), std::nullopt);
    ui::Navigator* nav = host(new QWidget, 420, 760);
    nav->push(page);
    ASSERT_TRUE(waitUntil([&] { return page->following().has_value() || page->error().has_value(); }));

    // On another user's note only one's own comment may be deleted.
    auto* comments = page->commentsView();
    ASSERT_EQ(comments->comments().size(), 2);
    EXPECT_TRUE(comments->mayDelete(comments->comments()[0]));
    EXPECT_FALSE(comments->mayDelete(comments->comments()[1]));
    // Counts the requests to delete, so that a menu event on a foreign comment can be shown to do
    // nothing.
    int asked = 0;
    QObject::connect(comments, &ui::feed::NoteComments::deleteAsked, comments, [&] { ++asked; });
    // The rectangles are in the coordinates of the comments widget, while the event also wants the
    // position on the screen, hence the mapping.
    const QPoint atOther = comments->commentRect(1).center();
    QContextMenuEvent other(QContextMenuEvent::Mouse, atOther, comments->mapToGlobal(atOther));
    // Sent directly and not queued, so the count can be checked on the next line without waiting.
    QApplication::sendEvent(comments, &other);
    EXPECT_EQ(asked, 0);
    const QPoint atOwn = comments->commentRect(0).center();
    QContextMenuEvent own(QContextMenuEvent::Mouse, atOwn, comments->mapToGlobal(atOwn));
    QApplication::sendEvent(comments, &own);
    EXPECT_EQ(asked, 1);
    confirmDialog(page);
    // The comment leaves the page's post after the confirmation; carol's is the one that remains.
    ASSERT_TRUE(waitUntil([&] { return page->post()->comments.size() == 1; }));

    ASSERT_TRUE(page->collectionBar()->isVisible());
    page->collectionBar()->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CollectionPage*>(nav->top()) != nullptr; }));
    EXPECT_EQ(qobject_cast<CollectionPage*>(nav->top())->collectionId(), QString("c1"));
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return nav->top() == page; }));

    // Blocking the author of a square note closes the page once the server took it.
    page->menuChoice("block");
    confirmDialog(page);
    // Both conditions are awaited together, since the request arrives at the server before the
    // page has had its answer and closed.
    ASSERT_TRUE(waitUntil([&] { return !blocked.isEmpty() && nav->depth() == 1; }));
    EXPECT_EQ(blocked.last(), Json({{"user", "bob"}}));
}

// The note page's top bar shows the author, whose click opens the profile;
// a click on a picture opens it in the media viewer, the edges turn the page.
TEST_F(CollectionsTest, TheNotePagesAuthorAndPicturesOpen) {
    signIn("alice");
    note("n1", "bob", "Bob's note");
    Json& n1 = *stored("n1");
    // Links on the back end's origin, as the back end hands them out: the
    // viewer refuses any other.
    const std::string base = backend.base().toStdString();
    n1["media"] = Json::array({{{"type", "image"}, {"url", base + "/media/story/s01.jpg"}, {"w", 720}, {"h", 960}},
                               {{"type", "image"}, {"url", base + "/media/story/s02.jpg"}, {"w", 720}, {"h", 960}}});
    auto* page = new ui::feed::NoteDetailPage(MomentPost::fromJson(n1), std::nullopt);
    ui::Navigator* nav = host(new QWidget, 420, 760);
    nav->push(page);
    processEvents();
    auto* pager = need(page, "note-swipe");
    ASSERT_TRUE(pager->isVisible());
    // Ten pixels from the right edge is within the zone that turns the page, so the second picture
    // is showing when the centre is clicked.
    QTest::mouseClick(pager, Qt::LeftButton, {}, QPoint(pager->width() - 10, pager->height() / 2));
    EXPECT_FALSE(nav->findChild<ui::media_pages::MediaFrame*>()) << "the edge turns the page";
    QTest::mouseClick(pager, Qt::LeftButton, {}, pager->rect().center());
    EXPECT_TRUE(waitUntil([&] { return nav->findChild<ui::media_pages::MediaGalleryView*>() != nullptr; }))
        << "the pictures open in the gallery";
    if (auto* gallery = nav->findChild<ui::media_pages::MediaGalleryView*>()) {
        EXPECT_EQ(gallery->state()->items().size(), 2);
        // The index counts from 0 and the label from 1, so the second of two pictures is index 1
        // and reads "2 / 2".
        EXPECT_EQ(gallery->state()->index(), 1) << "at the page turned to";
        EXPECT_EQ(gallery->state()->label(), "2 / 2");
        QTest::keyClick(gallery->itemView(), Qt::Key_Left);
        EXPECT_TRUE(waitUntil([&] { return gallery->state()->index() == 0; })) << "the Left key goes back";
        // Closed before the author is clicked: the last check only asks whether something other
        // than the note page is on top, which a viewer left open could satisfy.
        ui::media_pages::closeViewer(gallery);
    }
    processEvents();

    auto* author = need(page, "note-author");
    ASSERT_TRUE(author->isVisible());
    QTest::mouseClick(author, Qt::LeftButton, {}, author->rect().center());
    EXPECT_TRUE(waitUntil([&] { return nav->top() != page; })) << "the author's profile opens";
}

// The counterpart to the rule for other people's notes: neither comment is bob's, and he may
// delete both because the note is his. The comments come with the post, so nothing has to be
// awaited.
TEST_F(CollectionsTest, TheNoteAuthorMayDeleteEveryComment) {
    signIn("bob");
    note("n1", "bob", "Bob's note");
    Json& n1 = *stored("n1");
    n1["comments"] = Json::array({{{"id", "k1"}, {"user", "alice"}, {"text", "a"}, {"at", "2026-12-15T10:00:00Z"}},
                                  {{"id", "k2"}, {"user", "carol"}, {"text", "c"}, {"at", "2026-12-15T10:01:00Z"}}});
    auto* page = new ui::feed::NoteDetailPage(MomentPost::fromJson(n1), std::nullopt);
    host(page, 420, 760);
    auto* comments = page->commentsView();
    for (const auto& c : comments->comments()) EXPECT_TRUE(comments->mayDelete(c)) << qPrintable(c.id);
}

// Notes the first menu shown (its place and entries) and closes it.
class MenuShownProbe : public QObject {
public:
    QRect geometry;
    // Also serves as the mark that a menu was seen. While it is 0 the next menu shown is recorded;
    // later ones leave the record alone.
    int entries = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, the filter sees the events of every object, so anything
        // that is not a menu has to be passed over.
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && event->type() == QEvent::Show && entries == 0) {
            geometry = menu->geometry();
            entries = int(menu->actions().size());
            // Closed from a timer of zero length, so it happens only once the menu's own loop is
            // running; without it the click that opened the menu would not return.
            QTimer::singleShot(0, menu, [menu] { menu->close(); });
        }
        // The event is only observed, and the menu still has to receive it to be shown.
        return false;
    }
};

// The ··· button sits at the window's right edge: its menu drops down inside
// the window, its right edge at the button's.
TEST_F(CollectionsTest, TheNotePagesMenuOpensInsideTheWindow) {
    signIn("alice");
    note("n1", "bob", "Bob's note");
    auto* page = new ui::feed::NoteDetailPage(MomentPost::fromJson(*stored("n1")), std::nullopt);
    ui::Navigator* nav = host(page, 420, 760);
    auto* more = need(page, "note-more");
    ASSERT_TRUE(more->isVisible());
    // Seen as it shows (its place is set by then), then closed: the menu runs a loop of its own.
    MenuShownProbe probe;
    // Must be in place before the click, as the menu comes and goes within that one call.
    qApp->installEventFilter(&probe);
    auto* button = qobject_cast<QAbstractButton*>(more);
    ASSERT_NE(button, nullptr);
    button->click();  // returns once the menu has closed
    qApp->removeEventFilter(&probe);
    const QRect menu = probe.geometry;
    const int entries = probe.entries;
    ASSERT_GT(entries, 0);
    const QWidget* window = nav->window();
    // Window, button and menu are all compared in screen coordinates, since a menu is a window of
    // its own.
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect at(more->mapToGlobal(QPoint(0, 0)), more->size());
    // Guards the meaning of the checks below: a menu that fits to the right of the button's left
    // edge would stay inside the window without being shifted.
    ASSERT_GT(menu.width(), area.right() - at.left()) << "a menu that would cross the edge";
    EXPECT_TRUE(area.contains(menu)) << "menu at " << menu.x() << " wide " << menu.width() << " in " << area.width();
    EXPECT_EQ(menu.right(), at.right());
    // The bottom of a QRect is its last row of pixels, so the menu starts one below. A button at y
    // 10 with height 40 has its bottom at 49, and the menu starts at 50.
    EXPECT_EQ(menu.top(), at.bottom() + 1);
}

// Each new screen grabbed light and dark: the collection page (owner view),
// the composer's sheet, the shelf under an album's cover, the note page.
TEST_F(CollectionsTest, ScreensLightAndDark) {
    signIn("alice");
    note("n1", "alice", "A walk by the river with a long title", "video");
    note("n2", "alice", "Second");
    note("n3", "alice", "");
    Json& n2 = *stored("n2");
    n2["coll"] = {{"id", "c1"}, {"name", "Trip"}, {"index", 2}, {"total", 3}};
    n2["text"] = "Rain on the window. #city #rain";
    n2["topics"] = Json::array({"city", "rain", "walks"});
    n2["comments"] = Json::array({{{"id", "k1"}, {"user", "bob"}, {"text", "Lovely light"}, {"at", "2026-12-15T10:00:00Z"}}});
    collection("c1", "alice", "Trip", Json::array({"n1", "n2", "n3"}));
    collection("c2", "alice", "Food", Json::array());
    ui::themes().install();
    for (const auto mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
        ui::themes().setMode(mode);
        // Moves the clock past the theme's colour change, so that the pictures show the final
        // colours and not a blend of both themes.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        const QString tag = mode == ui::ThemeMode::Dark ? "_dark.png" : "_light.png";
        CollectionPage* page = openPage("c1");
        EXPECT_TRUE(grabPng(page->window(), shotsDir() + "/collection_page" + tag));
        auto* composer = new ui::moments::ComposePage(ui::moments::ComposeStart::text);
        composer->setNoteMode(true);
        host(composer, 420, 760);
        ASSERT_TRUE(click(composer, "note-coll"));
        ASSERT_TRUE(waitUntil([&] {
            auto* sheet = find<ui::pickers::CollSheet>(composer->window(), "coll-sheet");
            return sheet && !sheet->loading();
        }));
        processEvents();
        {
            // The loaded rows stay above the name field and the hint below it.
            auto* sheet = find<ui::pickers::CollSheet>(composer->window(), "coll-sheet");
            auto* rows = find<QWidget>(sheet, "coll-rows");
            // Mapped into the sheet's coordinates, the same ones the geometry of the rows is
            // compared in below.
            const int fieldTop = sheet->nameField()->mapTo(sheet, QPoint(0, 0)).y();
            // Three rows of 52 px make 156: the two collections and one more.
            EXPECT_EQ(rows->height(), 3 * 52);
            EXPECT_LE(rows->geometry().bottom(), fieldTop) << tag.toStdString();
            EXPECT_LE(fieldTop + sheet->nameField()->height(), find<QWidget>(sheet, "coll-footer")->y());
        }
        EXPECT_TRUE(grabPng(composer->window(), shotsDir() + "/collection_sheet" + tag));
        ui::ModalRoute::of(find<ui::pickers::CollSheet>(composer->window(), "coll-sheet"))->dismiss();
        ui::Navigator* nav = host(new ui::moments::AlbumPage("alice"), 420, 760);
        auto* shelf = find<ui::feed::CollectionShelf>(nav, "coll-shelf");
        ASSERT_TRUE(waitUntil([&] { return shelf && shelf->isVisible(); }));
        EXPECT_TRUE(grabPng(nav->window(), shotsDir() + "/collection_shelf" + tag));
        auto* detail = new ui::feed::NoteDetailPage(MomentPost::fromJson(n2), std::nullopt);
        // The flag is connected before the page is hosted, so the signal cannot be missed, and the
        // picture is taken only once the page reports that it has loaded.
        bool loaded = false;
        QObject::connect(detail, &ui::feed::NoteDetailPage::loaded, detail, [&] { loaded = true; });
        host(detail, 420, 900);
        ASSERT_TRUE(waitUntil([&] { return loaded; }));
        processEvents();
        // The text's wrapped lines all show, its trailing topics included.
        QLabel* text = detail->textView();
        EXPECT_TRUE(text->text().contains("topic:rain"));
        // A label that is too short for its wrapped text cuts off the last lines, so its height is
        // held against the height the text needs at this width.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        EXPECT_TRUE(grabPng(detail->window(), shotsDir() + "/note_page" + tag));
        {
            // Text and topics sit on the page's own surface in either theme
            // (the dark page once drew light text on the scroll area's grey).
            const QImage shot = detail->window()->grab().toImage();
            auto* scroll = detail->findChild<QScrollArea*>();
            ASSERT_NE(scroll, nullptr);
            // A spot 6 px in from the lower right corner of the scroll area, away from the text,
            // so the pixel read there is the bare background.
            const QPoint empty = scroll->mapTo(detail->window(), QPoint(scroll->width() - 6, scroll->height() - 6));
            const QColor surface = shot.pixelColor(empty);
            const QColor bg = ui::TgX::tg(detail).bg;
            // Lightness runs from 0 to 255. A difference of up to 8 from the theme's background
            // passes as the same surface, while the text must differ by at least 100 to be
            // readable on it.
            EXPECT_LE(std::abs(surface.lightness() - bg.lightness()), 8) << qPrintable(surface.name() + " vs " + bg.name());
            const QColor ink = text->palette().color(QPalette::WindowText);
            EXPECT_GE(std::abs(ink.lightness() - surface.lightness()), 100) << qPrintable(ink.name());
            // Compares the links with the accent of the current theme, which fails if the text was
            // built with the colours of the other one.
            EXPECT_TRUE(text->text().contains(ui::TgX::tg(detail).accent.name())) << "topic links take the theme's accent";
        }
    }
    // The theme controller is shared beyond this test, so light mode is put back for those that
    // run after it.
    ui::themes().setMode(ui::ThemeMode::Light);
}

}  // namespace
}  // namespace fenk::test
