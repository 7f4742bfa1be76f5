// The notebook's screens over the real local back end: the lists with their
// filters and trash, the access page saving rules and the sharing switch,
// a restored version reaching an open editor, the snapshot page, lists of
// names in the UI language, and the rules and readers of the notebook's records.
#include "backend/notes/note_version_routes.h"
#include "engine/fake_clock.h"
#include "notes/book/note_card.h"
#include "notes/book/note_requests.h"
#include "notes/delta/note_document.h"
#include "notes/live/note_live.h"
#include "im/moments/moments_store.h"
#include "services/i18n.h"
#include "notes_world.h"
#include "support/ui_helpers.h"
#include "ui/kit/switch.h"
#include "ui/notebook/add_to_note.h"
#include "ui/notebook/note_access_page.h"
#include "ui/notebook/note_history_page.h"
#include "ui/notebook/note_share_page.h"
#include "ui/notebook/note_tiles.h"
#include "ui/notebook/notebook_env.h"
#include "ui/notebook/notebook_page.h"
#include "ui/notebook/notes_list_rules.h"
#include "ui/notebook/notes_list_view.h"
#include "ui/notes/editor/note_text_edit.h"
#include "ui/notes/note_editor_page.h"
#include "ui/theme/theme_controller.h"

#include <QMap>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabBar>

#include <memory>

using namespace fenk;
using fenk::notes::NoteAccess;
using fenk::test::await;
using fenk::test::waitUntil;
namespace nb = fenk::ui::notebook;
namespace rules = fenk::notes::note_access;

namespace {

// The notebook's screens pointed at one user of the world; restored after.
struct Screens {
    // Order matters here: the server world comes first and so is destroyed last, after the client
    // that talks to it. The copy of the environment is taken by a member initialiser, before the
    // constructor body changes anything.
    test::NotesWorld world;
    std::unique_ptr<api::BizApi> api;
    nb::NotebookEnv saved = nb::notebookEnv();
    explicit Screens(const char* user) : api(world.bizOf(user)) {
        // One friendship, between Alice and Bob. A note of Bob's that is open to "friends"
        // therefore reaches Alice, while Carol is nobody's friend.
        world.server.data["friends"] = Json::array({Json::array({"u_alice", "u_bob"})});
        api::BizApi* biz = api.get();
        const QString me = user;
        // The environment keeps a raw pointer to the client. That holds because the destructor
        // body puts the saved environment back before the members, the client among them, are
        // destroyed.
        nb::notebookEnv().biz = [biz]() -> api::BizApi& { return *biz; };
        nb::notebookEnv().me = [me] { return me; };
    }
    ~Screens() { nb::notebookEnv() = saved; }
    // Writes straight into the server's book, not through the client, so a test can make notes for
    // someone other than the user whose screens are open. Returns the new note's id.
    QString note(const char* owner, const char* title, const char* text) {
        const Json n = backend::note_book::create(world.server, owner, title, notes::Delta().insert(text));
        return QString::fromStdString(n["id"].get<std::string>());
    }
};

// Keeps the order of the list, so comparing the result with a QStringList checks order as well as
// content.
QStringList titles(const nb::NotesListView& list) {
    QStringList out;
    for (const auto& s : list.notes()) out << s.title;
    return out;
}

// The text a painter was asked to draw, in order (pictures and shapes are dropped).
class DrawnText : public QPaintDevice {
public:
    // Declared ahead of the engine, which holds a reference to this list and writes into it.
    QStringList pieces;
    // Qt may hand over one line of text as several items, for instance where the script or font
    // changes. The pieces are glued without a separator so that a search for a whole phrase still
    // finds it.
    QString joined() const { return pieces.join(QString()); }
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    // The sizes agree with one another: 1000 pixels at 96 dpi are about 264 mm, and 200 pixels
    // about 53 mm.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return 1000;
        case PdmHeight: return 200;
        case PdmWidthMM: return 264;
        case PdmHeightMM: return 53;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        // This metric is the pixel ratio multiplied by Qt's fixed scale, so a ratio of 1 is the
        // scale itself. Falling through to the default would report a ratio of 0.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(QStringList& out) : QPaintEngine(QPaintEngine::AllFeatures), out_(out) {}
        // QPainter refuses to start on an engine whose begin() returns false, and then no text
        // would be recorded.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // Qt's defaults of these two call each other; shapes are not recorded.
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { out_ << item.text(); }
        Type type() const override { return QPaintEngine::User; }

    private:
        QStringList& out_;
    };
    // Mutable because paintEngine() is const in Qt's interface yet has to return a pointer the
    // painter can change.
    mutable Engine engine_{pieces};
};

// The version list with its row painting in reach of a test.
struct VersionRows : nb::VersionList {
    using nb::VersionList::paintRow;
    using State = RowState;
};

// Sets the UI language for a scope, then goes back to the language before.
// (Not to the choice before: an empty choice follows the system's language,
// which is not the language a suite starts in.)
struct UiLanguage {
    // Read by the member initialiser, so it holds the language from before the constructor body
    // switches it.
    QString before = i18n::appLang();
    // Waits for the switch to finish, so widgets built after this object already see the new
    // language.
    explicit UiLanguage(const QString& code) { await(i18n::setLang(code)); }
    ~UiLanguage() { await(i18n::setLang(before)); }
};

}  // namespace

TEST(NotebookScreens, ListsFoldersTrashAndTheSharedTab) {
    Screens s("u_alice");
    // Only this id and Bob's are kept: the plan is tagged and trashed later, Bob's note is opened
    // to friends. The diary just has to stay in the list throughout.
    const QString plan = s.note("u_alice", "Plan", "trip\n");
    s.note("u_alice", "Diary", "rain\n");
    const QString bobs = s.note("u_bob", "Bob's list", "milk\n");
    s.world.server.store.edit("notes", bobs.toStdString())["access"] = {{"friends", "edit"}};
    s.world.server.store.edit("notes", plan.toStdString())["tags"] = Json::array({"travel"});

    nb::NotebookPage page;
    test::showSized(&page, 420, 640);
    nb::NotesListView& mine = *page.mine();
    // The page loads on its own, so the test waits for both the end of loading and the expected
    // count. Two notes also means that Bob's shared note stays out of Alice's own list.
    ASSERT_TRUE(waitUntil([&] { return !mine.loading() && mine.notes().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return mine.tags() == QStringList{"travel"}; }));
    test::grabPng(&page, test::shotsDir() + "/notebook-mine.png");

    // A tag narrows the list; tapping it again clears it.
    mine.pickTag("travel");
    // The full title list is compared, so the untagged diary has to be gone, not merely the plan
    // present.
    ASSERT_TRUE(waitUntil([&] { return !mine.loading() && titles(mine) == QStringList{"Plan"}; }));
    mine.pickTag("travel");
    ASSERT_TRUE(waitUntil([&] { return !mine.loading() && mine.notes().size() == 2; }));

    // Into the trash and back out through the list's own requests.
    await(s.api->deleteNote(plan));
    ASSERT_TRUE(test::click(&page, "note-group-trash"));
    // The loading flag alone would not do, since it may still be false from the previous list. The
    // group and the titles prove that the new answer has arrived.
    ASSERT_TRUE(waitUntil([&] { return !mine.loading() && mine.inTrash() && titles(mine) == QStringList{"Plan"}; }));
    EXPECT_FALSE(test::find<QPushButton>(&page, "note-new")->isVisible());
    test::grabPng(&page, test::shotsDir() + "/notebook-trash.png");
    ASSERT_TRUE(test::click(&page, "note-group-all"));
    ASSERT_TRUE(waitUntil([&] { return !mine.loading() && titles(mine) == QStringList{"Diary"}; }));

    // Tab 1 is the list of notes shared with the user; tab 0 is the own list.
    page.tabs()->setCurrentIndex(1);
    nb::NotesListView& shared = *page.shared();
    ASSERT_TRUE(waitUntil([&] { return !shared.loading() && shared.notes().size() == 1; }));
    // The role comes from the note's friends rule together with the Alice and Bob pair set up by
    // Screens. No rule names Alice herself.
    EXPECT_EQ(shared.notes()[0].role, "edit");
    EXPECT_EQ(shared.notes()[0].owner, "u_bob");
    // Both tabs whole, without scroll arrows.
    for (int i = 0; i < page.tabs()->count(); ++i)
        EXPECT_TRUE(page.tabs()->rect().contains(page.tabs()->tabRect(i))) << i;
    // A tab bar narrower than its size hint is where Qt starts to scroll or shorten tabs, so this
    // backs up the rectangle check above.
    EXPECT_GE(page.tabs()->width(), page.tabs()->sizeHint().width());
    test::grabPng(&page, test::shotsDir() + "/notebook-shared.png");
    // The own list kept its state.
    EXPECT_EQ(titles(mine), QStringList{"Diary"});
}

// The folder and tag filters are the theme's chips: an unchosen one is not
// painted as the big accent button the app's sheet gives a plain button.
TEST(NotebookScreens, FiltersAreTheThemesChipsLightAndDark) {
    // With a fake clock the theme's colour transition is finished by advancing time, not by
    // waiting for it.
    ScopedFakeClock time;
    Screens s("u_alice");
    const QString plan = s.note("u_alice", "Plan", "trip\n");
    s.world.server.store.edit("notes", plan.toStdString())["tags"] = Json::array({"travel"});
    ui::themes().install();
    for (const auto mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
        ui::themes().setMode(mode);
        // Runs the transition to its end before the page is built and photographed. A shot taken
        // midway would hold mixed colours that match neither theme's tokens.
        time.clock.advance(ui::ThemeController::kAnimationMs);
        nb::NotebookPage page;
        test::showSized(&page, 420, 640);
        nb::NotesListView& mine = *page.mine();
        ASSERT_TRUE(waitUntil([&] { return !mine.loading() && mine.tags() == QStringList{"travel"}; }));
        const QImage shot = page.grab().toImage();
        const QColor accent = ui::themes().tokens().accent;
        for (const char* name : {"note-group-unfiled", "note-group-trash", "note-group-add", "note-tagfilter-travel"}) {
            auto* chip = test::find<QPushButton>(&page, name);
            ASSERT_NE(chip, nullptr) << name;
            // Samples 4 pixels in from the left edge at half height, which is meant to hit the
            // chip's fill beside its label.
            const QColor fill = shot.pixelColor(chip->mapTo(&page, QPoint(4, chip->height() / 2)));
            // Distance is the hue difference plus the saturation difference. For an accent of hue
            // 215 and saturation 200, a grey fill (Qt gives hue -1, saturation 0) scores 216 + 200
            // = 416 and passes, while hue 210 and saturation 190 scores 15 and fails.
            EXPECT_GT(std::abs(fill.hue() - accent.hue()) + std::abs(fill.saturation() - accent.saturation()), 60)
                << name << " painted " << fill.name().toStdString();
        }
        // The "New note" button is the theme's accent, not the palette's fixed blue.
        auto* add = test::find<QPushButton>(&page, "note-new");
        ASSERT_NE(add, nullptr);
        // Taken at the middle of the width but only 3 pixels down, to stay above the label's
        // letters.
        const QColor addFill = shot.pixelColor(add->mapTo(&page, QPoint(add->width() / 2, 3)));
        // The three channel differences are summed, which leaves room for slight blending: 10 + 12
        // + 15 = 37 still passes, 40 does not.
        EXPECT_LT(std::abs(addFill.red() - accent.red()) + std::abs(addFill.green() - accent.green()) +
                      std::abs(addFill.blue() - accent.blue()),
                  40)
            << "painted " << addFill.name().toStdString() << ", accent " << accent.name().toStdString();
        test::grabPng(&page, test::shotsDir() + (mode == ui::ThemeMode::Dark ? "/notebook-chips-dark.png"
                                                                              : "/notebook-chips-light.png"));
    }
    // The theme controller is shared by the whole process, so the dark mode of the last round must
    // not leak into later tests.
    ui::themes().setMode(ui::ThemeMode::Light);
}

TEST(NotebookScreens, TheAccessPageSavesRulesAndSwitchesSharing) {
    Screens s("u_alice");
    const QString id = s.note("u_alice", "Plan", "trip\n");
    nb::NoteAccessPage page(id);
    test::showSized(&page, 420, 700);
    // The rules are set only once the page has loaded the stored ones, so that a late answer
    // cannot overwrite them.
    ASSERT_TRUE(waitUntil([&] { return page.loaded(); }));
    page.setUserRole("u_bob", "edit");
    page.setEveryone("view");
    test::grabPng(&page, test::shotsDir() + "/note-access.png");
    await(page.save());
    // Looks into the server's store directly, so the check does not depend on the page or the
    // client reading the rules back correctly.
    const Json* stored = backend::note_book::find(s.world.server, id);
    ASSERT_TRUE(stored);
    // Comparing whole values also proves that nothing extra was saved: friends stays empty and
    // there are no group rules.
    EXPECT_EQ(NoteAccess::fromJson((*stored)["access"]),
              (NoteAccess{"view", "", {}, {{"u_bob", "edit"}}}));

    // The sharing switch takes effect by itself; page.save() is not called again before the server
    // is checked.
    ASSERT_TRUE(test::click(&page, "access-allow-share"));
    ASSERT_TRUE(waitUntil([&] { return page.shareOff(); }));
    // The note is looked up afresh, because the pointer taken earlier predates the request that
    // changed it.
    EXPECT_TRUE(jsafe::flag(*backend::note_book::find(s.world.server, id), "shareOff"));
    EXPECT_FALSE(test::find(&page, "access-copy-link")->isVisible());
}

TEST(NotebookScreens, ARestoredVersionReachesAnOpenEditorLive) {
    Screens s("u_alice");
    // makeNote gives Bob the right to edit, which his editor page below relies on.
    const QString id = s.world.makeNote(QStringLiteral("now\n"));
    // Puts an earlier text into the history without touching the current one, so there is exactly
    // one version to restore.
    backend::note_versions::save(s.world.server, id, notes::Delta().insert("then\n"));
    auto bobApi = s.world.bizOf("u_bob");
    ui::notes::NoteEditorEnv env;
    // The environment holds a plain pointer, so Bob's client is declared before the editor page
    // and outlives it.
    env.biz = bobApi.get();
    env.me = "u_bob";
    ui::notes::NoteEditorPage bob(env, id);
    test::showSized(&bob, 420, 500);
    // The editor must be connected before the restore. Otherwise it could get the new text from
    // its first load, and the test would pass without any live update.
    ASSERT_TRUE(waitUntil([&] { return bob.docReady() && bob.live() && bob.live()->connected(); }));

    nb::NoteHistoryPage history(id);
    test::showSized(&history, 420, 500);
    ASSERT_TRUE(waitUntil([&] { return history.list()->versions.size() == 1; }));
    test::grabPng(&history, test::shotsDir() + "/note-history.png");
    nb::NoteVersionPage version(id, history.list()->versions[0]);
    test::showSized(&version, 420, 500);
    ASSERT_TRUE(waitUntil([&] { return version.docLoaded(); }));
    test::grabPng(&version, test::shotsDir() + "/note-version.png");

    // Restored by Alice's client, so Bob's editor can learn of it only from the server. The
    // version id comes from the history page's own list.
    await(notes::book_requests::restoreNoteVersion(*s.api, id, history.list()->versions[0].id));
    // The stored text ends with a line break, which the plain text leaves out: "then\n" reads as
    // "then".
    ASSERT_TRUE(waitUntil([&] { return notes::documentPlainText(bob.editor()->content()) == "then"; }));
    EXPECT_EQ(notes::documentPlainText(s.world.serverDoc(id)), "then");
    // A version that is gone reads as gone, once.
    nb::NoteVersionPage missing(id, notes::NoteVersion{"nope", 0, {}, {}});
    // The wait goes on while the text is empty or a bare "…", so only a real message ends it.
    ASSERT_TRUE(waitUntil([&] { return !missing.errorText().isEmpty() && missing.errorText() != "…"; }));
    EXPECT_FALSE(missing.docLoaded());
}

// Names of people in a list are joined the way the UI language joins them:
// those editing the note with Alice (her presence tooltip) and those who
// edited since the version before (a row of the history).
TEST(NotebookScreens, ListsOfNamesTakeTheLanguagesSeparator) {
    Screens s("u_alice");
    const QString id = s.world.makeNote(QStringLiteral("shared\n"));
    // Replaces the rules makeNote wrote, where Carol may only view. Here both Bob and Carol can
    // edit.
    s.world.server.store.edit("notes", id.toStdString())["access"]["users"] =
        Json::array({{{"id", "u_bob"}, {"role", "edit"}}, {{"id", "u_carol"}, {"role", "edit"}}});
    // The editors gathered since the last version are kept beside the versions. They are set
    // before save(), which puts them on the version it makes, as the check of its editors below
    // confirms.
    s.world.server.store.edit("noteVersions", id.toStdString())["editors"] = Json::array({"u_alice", "u_bob"});
    backend::note_versions::save(s.world.server, id, notes::Delta().insert("then\n"));
    auto bobApi = s.world.bizOf("u_bob"), carolApi = s.world.bizOf("u_carol");
    // The lookup shares this map instead of copying it, so a name changed later is seen by pages
    // already open. A user missing from the map is shown by id.
    auto known = std::make_shared<QMap<QString, QString>>();
    const auto names = [known](const QString& user) { return known->value(user, user); };
    ui::notes::NoteEditorEnv aliceEnv{s.api.get(), "u_alice"}, bobEnv{bobApi.get(), "u_bob"},
        carolEnv{carolApi.get(), "u_carol"};
    aliceEnv.nameOf = names;
    // These two pages stay open through both languages, so each new page of Alice's finds the same
    // two people present.
    ui::notes::NoteEditorPage bob(bobEnv, id), carol(carolEnv, id);

    struct Case {
        const char* lang;
        const char* separator;
    } cases[] = {{"en", ", "}, {"zh-CN", "\u3001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // Set before Alice's page and the history are built, and undone at the end of each round.
        // The name map is refilled each round as well, because the round before renamed Bob.
        UiLanguage language(c.lang);
        *known = {{"u_bob", "Bob"}, {"u_carol", "Carol"}};
        ASSERT_EQ(i18n::appLang(), c.lang);
        const QString sep = QString::fromUtf8(c.separator);

        ui::notes::NoteEditorPage alice(aliceEnv, id);
        test::showSized(&alice, 900, 500);
        auto* presence = test::find(&alice, "note-presence");
        ASSERT_NE(presence, nullptr);
        // Two people, not three: Alice is not counted among those present on her own page.
        ASSERT_TRUE(waitUntil([&] { return alice.present().size() == 2; }));
        // Builds the expected text in the order of present(), since it is not fixed whether Bob or
        // Carol is listed first.
        const auto tooltip = [&] {
            QStringList shown;
            for (const QString& user : alice.present()) shown << names(user);
            return shown.join(sep);
        };
        EXPECT_EQ(presence->toolTip(), tooltip());
        // The comparison above uses the page's own list, so this one spells out both possible
        // results with the real names.
        EXPECT_TRUE(presence->toolTip() == "Bob" + sep + "Carol" || presence->toolTip() == "Carol" + sep + "Bob")
            << presence->toolTip().toStdString();
        // A name learnt later reaches the tooltip of the same people.
        known->insert("u_bob", "Robert");
        // Changing the map tells nobody. The page has to be told that names have changed before it
        // builds the tooltip anew.
        alice.peopleChanged();
        EXPECT_EQ(presence->toolTip(), tooltip());
        EXPECT_TRUE(presence->toolTip().contains("Robert")) << presence->toolTip().toStdString();

        nb::NoteHistoryPage history(id);
        test::showSized(&history, 420, 500);
        ASSERT_TRUE(waitUntil([&] { return history.list()->versions.size() == 1; }));
        // The order is checked as well, because the painted text below is expected to name Alice
        // first.
        ASSERT_EQ(history.list()->versions[0].editors, (QStringList{"u_alice", "u_bob"}));
        DrawnText drawn;
        {
            // The painter lives in a block of its own, so painting has ended before the text is
            // read.
            QPainter p(&drawn);
            // Naming the method through VersionRows gives access, but the pointer's type is still
            // a member of VersionList, so it can be called on the page's real list. With a single
            // version, its editors are painted in row 1, not row 0.
            auto paint = &VersionRows::paintRow;
            (history.list()->*paint)(p, 1, QRect(0, 0, 400, 56), VersionRows::State{});
        }
        const QString row = drawn.joined();
        // The history takes its names from Moments and not from the editor's lookup, so the
        // expected text does the same. The row holds other text too, hence the search for a part.
        const QString editors = moments::Moments::I().nameOf("u_alice") + sep + moments::Moments::I().nameOf("u_bob");
        EXPECT_TRUE(row.contains(editors)) << row.toStdString();
    }
}

TEST(NotebookScreens, TheSnapshotPageShowsTheCopyUntilSharingStops) {
    Screens s("u_carol");
    // The note has no access rules and Carol is no friend of Alice, so what she sees comes from
    // the shared copy alone.
    const QString id = s.note("u_alice", "Plan", "trip\n");
    auto alice = s.world.bizOf("u_alice");
    const notes::NoteCard card = await(notes::book_requests::shareNote(*alice, id));
    {
        // This page is gone before sharing stops. The one below is built afterwards and has to ask
        // the server again.
        nb::NoteSharePage page(card.share);
        test::showSized(&page, 420, 500);
        ASSERT_TRUE(waitUntil([&] { return page.loaded(); }));
        test::grabPng(&page, test::shotsDir() + "/note-snapshot.png");
    }
    // True here means that sharing is switched off, matching the note's shareOff flag.
    EXPECT_TRUE(await(notes::book_requests::setNoteSharing(*alice, id, true)));
    nb::NoteSharePage page(card.share);
    ASSERT_TRUE(waitUntil([&] { return !page.errorText().isEmpty() && page.errorText() != "…"; }));
    EXPECT_FALSE(page.loaded());
}

TEST(NotebookRecords, AccessRulesReadAndChangeAsValues) {
    // Each entry tests one rule of reading. "admin" is not a role for everyone and becomes empty,
    // g1 lacks the admin role, g2 has an unknown one, and the first user has no id. Only g3 and u1
    // survive.
    const Json wire = Json::parse(R"({"everyone":"admin","friends":"view",
        "groups":[{"id":"g1","member":"view"},{"id":"g2","member":"view","admin":"owner"},{"id":"g3","member":"view","admin":"edit"}],
        "users":[{"role":"edit"},{"id":"u1","role":"edit"}]})");
    const NoteAccess a = NoteAccess::fromJson(wire);
    EXPECT_EQ(a.everyone, "");
    EXPECT_EQ(a.friends, "view");
    ASSERT_EQ(a.groups.size(), 1);
    // Members may view and admins may edit, which together make the "admins edit" option.
    EXPECT_EQ(rules::groupOptionOf(a.groups[0]), notes::GroupAccessOption::adminEdit);
    EXPECT_EQ(a.users.size(), 1);
    EXPECT_FALSE(a.isPrivate());
    EXPECT_TRUE(NoteAccess{}.isPrivate());
    // A rule for a group already there keeps its place.
    const NoteAccess two = rules::withGroupRule(rules::withGroupRule(a, "g9", notes::GroupAccessOption::view), "g3",
                                                notes::GroupAccessOption::edit);
    // The rule of g3 is changed after g9 was added, yet g3 is still first. Edit for a group sets
    // both the member and the admin role.
    EXPECT_EQ(two.groups[0], (notes::NoteGroupRule{"g3", "edit", "edit"}));
    EXPECT_EQ(two.groups[1].id, "g9");
    // Order matters for equality.
    const NoteAccess ab{"", "", {}, {{"a", "view"}, {"b", "view"}}}, ba{"", "", {}, {{"b", "view"}, {"a", "view"}}};
    EXPECT_FALSE(ab == ba);

    struct Case {
        const char* name;
        notes::ChatShareChoice choice;
        std::optional<QString> group, user;
        NoteAccess expected;
    };
    const NoteAccess none;
    // Each case starts from empty rules. The first three must give them back unchanged: a snapshot
    // grants nothing, "admins edit" has no meaning for a person, and without a target there is
    // nobody to grant to.
    const Case cases[] = {
        {"snapshot changes nothing", notes::ChatShareChoice::snapshot, "g1", std::nullopt, none},
        {"admins edit is for groups only", notes::ChatShareChoice::adminEdit, std::nullopt, "u1", none},
        {"no target", notes::ChatShareChoice::edit, std::nullopt, std::nullopt, none},
        {"edit for a group", notes::ChatShareChoice::edit, "g1", std::nullopt, NoteAccess{"", "", {{"g1", "edit", "edit"}}, {}}},
        {"view for a person", notes::ChatShareChoice::view, std::nullopt, "u1", NoteAccess{"", "", {}, {{"u1", "view"}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(rules::withChatChoice(none, c.choice, c.group, c.user), c.expected) << c.name;
    // A group that already has a rule is offered that rule again; a person without one, like u2,
    // is offered viewing.
    EXPECT_EQ(rules::defaultChatChoice(a, QString("g3"), std::nullopt), notes::ChatShareChoice::adminEdit);
    EXPECT_EQ(rules::defaultChatChoice(a, std::nullopt, QString("u2")), notes::ChatShareChoice::view);
    // Four to eight digits are accepted once outer spaces are cut: the second sample has ten
    // characters but eight digits.
    for (const char* pw : {"1234", " 12345678 "}) EXPECT_TRUE(rules::validPublinkPassword(pw)) << pw;
    // Refused in turn: three digits, nine digits, a letter among digits, and full-width digits,
    // which are not plain 0 to 9.
    for (const char* pw : {"123", "123456789", "12a4", "１２３４"}) EXPECT_FALSE(rules::validPublinkPassword(pw)) << pw;
}

TEST(NotebookRecords, RecordsCardsAndTagsReadLeniently) {
    // Every field but the id has a wrong type or an odd value. A missing role reads as owner, 3.9
    // is cut to 3, the string "true" is not a true flag, an array gives no access rules, and a
    // delta that is no document becomes one empty line.
    const notes::Note n = notes::Note::fromJson(Json::parse(R"({"id":"n","delta":5,"version":3.9,"shareOff":"true","access":[1]})"));
    EXPECT_TRUE(n.isOwner());
    EXPECT_EQ(n.version, 3);
    EXPECT_FALSE(n.shareOff);
    EXPECT_TRUE(n.access.isPrivate());
    EXPECT_EQ(n.delta, R"({"ops":[{"insert":"\n"}]})");
    // Unlike a full note, a summary without a role does not make the reader its owner.
    EXPECT_EQ(notes::NoteSummary::fromJson(Json::object()).role, "");
    // The view entry is dropped for its empty user. The public entry needs no user and stays, its
    // count of 0 raised to 1.
    const auto log = notes::NoteLogEntry::listFrom(Json::parse(
        R"({"items":[{"kind":"view","user":""},{"kind":"public","n":0},{"kind":"edit","user":"u","n":4,"at":5}]})"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].n, 1);
    EXPECT_EQ(log[1].n, 4);

    const notes::NoteCard card{"s1", "", "T", "P", ""};
    // An empty note id is left out of the data altogether, not written as an empty string.
    EXPECT_EQ(card.toData().indexOf("\"note\""), -1);
    EXPECT_EQ(notes::noteCardFromData(card.toData()), card);
    EXPECT_EQ(notes::noteCardFromData(card.withNote("n1").toData())->note, "n1");
    for (const char* data : {R"({"type":"notecard","share":""})", "not json", R"({"type":"x","share":"s"})"})
        EXPECT_FALSE(notes::noteCardFromData(QString(data))) << data;
    // A share that is not a string reads as empty. The card is still accepted because it names a
    // note, whereas the first refused sample above has neither.
    EXPECT_EQ(notes::noteCardFromData(QString(R"({"type":"notecard","share":5,"note":"n"})"))->share, "");

    // "#Work" loses its sign, "work " repeats it in another case, and a lone full-width sign or
    // blanks leave nothing. The 25 letters are cut to 20.
    QStringList many{"#Work", "work ", "＃", "  ", QString(25, 'a')};
    for (int i = 0; i < 12; ++i) many << QStringLiteral("w%1").arg(i);
    const QStringList clean = notes::cleanNoteTags(many);
    // The limit is ten tags: "Work", the cut one and w0 to w7. The remaining w8 to w11 are
    // dropped.
    ASSERT_EQ(clean.size(), 10);
    EXPECT_EQ(clean[0], "Work");
    EXPECT_EQ(clean[1], QString(20, 'a'));
}

TEST(NotebookRecords, TimeLabelsAndMessageClips) {
    // A Tuesday, handed in so that the labels do not depend on the day the test runs.
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0));
    struct Case {
        qint64 ms;
        QString expected;
    };
    // Zero or negative times give no label. Today and later show the clock time, the day before a
    // word for yesterday, and six days back the weekday. Seven days back needs the date, since the
    // weekday would be today's, and another year adds the year.
    const Case cases[] = {
        {0, ""},
        {-5, ""},
        {QDateTime(QDate(2026, 12, 15), QTime(8, 5)).toMSecsSinceEpoch(), "08:05"},
        {QDateTime(QDate(2026, 12, 16), QTime(9, 0)).toMSecsSinceEpoch(), "09:00"},
        {QDateTime(QDate(2026, 12, 14), QTime(9, 0)).toMSecsSinceEpoch(), "昨天"},
        {QDateTime(QDate(2026, 12, 9), QTime(9, 0)).toMSecsSinceEpoch(), "周三"},
        {QDateTime(QDate(2026, 12, 8), QTime(9, 0)).toMSecsSinceEpoch(), "12月8日"},
        {QDateTime(QDate(2025, 1, 2), QTime(9, 0)).toMSecsSinceEpoch(), "2025年1月2日"},
    };
    for (const Case& c : cases) EXPECT_EQ(nb::noteTime(c.ms, now), c.expected) << c.ms;

    // Only a picture the back end's file store serves becomes the thumbnail.
    const QString host = "http://127.0.0.1:5000";
    // The clips are out of time order on purpose, and the picture that comes first, in the list
    // and in time, is on a foreign host.
    std::vector<nb::NoteClip> clips{{"bob", 20, nb::ClipKind::image, {}, "https://cdn.example/x.png"},
                                    {"ann", 10, nb::ClipKind::text, "hello   there friend, long text", {}},
                                    {"bob", 30, nb::ClipKind::image, {}, host + "/im-api/third/files/abc.png"}};
    const nb::NoteAppendContent c = nb::buildNoteContent(clips, host);
    EXPECT_EQ(c.thumb, host + "/im-api/third/files/abc.png");
    // Runs of spaces are reduced to one and the result is cut to ten characters, so "hello   there
    // friend" gives "hello ther".
    EXPECT_EQ(c.title, "hello ther");
    EXPECT_EQ(notes::documentFromStoredText(c.delta()).length() > 0, true);
    // The stored form is read back as a document, which has to end with a line break like any note
    // text.
    EXPECT_TRUE(notes::endsWithLineBreak(notes::documentFromStoredText(c.delta())));
}
