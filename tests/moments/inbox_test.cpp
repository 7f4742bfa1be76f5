// The inbox pages by the time of its last note, read inclusively, so notes
// sharing the boundary millisecond are kept once; previews tell a deleted
// post (404/403) from a failure that may pass.
#include "moments/moments_fixture.h"
#include "ui/moments/detail_page.h"
#include "ui/moments/inbox_list.h"
#include "ui/moments/inbox_page.h"
#include "ui/moments/timeline_view.h"
#include "ui/moments/post_list.h"

namespace fenk::test {
namespace {

using ui::moments::InboxPage;
using ui::moments::Lookup;

class InboxTest : public MomentsTest {
protected:
    // Appends without sorting, so callers must add the newest note first, the order in which the
    // inbox route walks the list. at and atMs hold the same instant; the route filters by atMs.
    void addNote(int i, qint64 atMs, const QString& postID = "p0") {
        notes << Json{{"id", QString("n%1").arg(i).toStdString()}, {"postID", postID.toStdString()},
                      {"actor", "bob"}, {"kind", "like"},
                      {"at", QDateTime::fromMSecsSinceEpoch(atMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString()},
                      {"atMs", atMs}, {"read", false}};
    }
};

TEST_F(InboxTest, PagesByTimeKeepNotesOnTheBoundaryOnce) {
    signIn();
    feed << post("p0", "alice", "2026-12-15T10:00:00Z");
    // 20 notes a millisecond apart, then three more sharing the 20th's millisecond.
    const qint64 base = 1'765'000'000'000;
    // Notes n0 to n19 fill the first page exactly, from base down to base - 19. The next three
    // share n19's time, so the page break falls between notes of the same millisecond.
    for (int i = 0; i < 20; ++i) addNote(i, base - i);
    for (int i = 20; i < 23; ++i) addNote(i, base - 19);
    auto* page = new InboxPage();
    host(page);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->notes().size() == 20; }));
    EXPECT_FALSE(page->done());
    // The second request reads from base - 19 inclusively and gets n19 to n22. n19 is already held
    // and must be dropped, which leaves 20 + 3 = 23.
    page->load(true);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->notes().size() == 23; }));
    // Entry 0 is the first request, which carries no time.
    EXPECT_EQ(inboxCursors.value(1), QString::number(base - 19)) << "the last note's time";
    EXPECT_TRUE(page->done());
    QSet<QString> ids;
    for (const auto& n : page->notes()) ids.insert(n.id);
    EXPECT_EQ(ids.size(), 23) << "no note twice, none lost";
    EXPECT_EQ(hitCount("POST /biz/moments/inbox/read"), 1) << "opening marks the inbox read";
}

TEST_F(InboxTest, OnlyAGonePostReadsDeleted) {
    signIn();
    feed << post("p0", "alice", "2026-12-15T10:00:00Z");
    const qint64 base = 1'765'000'000'000;
    addNote(0, base, "p0");
    // No stored post has this id, so its lookup gets 404, while the one for "flaky" gets the 503
    // set below. The first and last notes both name p0.
    addNote(1, base - 1, "gone");
    addNote(2, base - 2, "flaky");
    addNote(3, base - 3, "p0");
    failing["GET /moments/flaky"] = 503;
    auto* page = new InboxPage();
    host(page);
    auto* list = page->list();
    ASSERT_TRUE(waitUntil([&] {
        return list->lookupOf("p0") == Lookup::found && list->lookupOf("gone") == Lookup::gone &&
               list->lookupOf("flaky") == Lookup::failed;
    }));
    EXPECT_EQ(hitCount("GET /biz/moments/p0"), 1) << "two notes of one post share one lookup";
    EXPECT_TRUE(grabPng(page, shotsDir() + "/moments_inbox_light.png"));
}

TEST_F(InboxTest, TheSinglePostPageFollowsDeletion) {
    signIn();
    feed << post("p0", "alice", "2026-12-15T10:00:00Z");
    auto* detail = new ui::moments::MomentDetailPage("p0", std::nullopt);
    host(detail);
    ASSERT_TRUE(waitUntil([&] { return detail->list().posts().size() == 1; }));
    EXPECT_TRUE(grabPng(detail, shotsDir() + "/moments_detail_light.png"));
    // The post is still in feed, so the page can learn of the deletion only from the store. gone()
    // is checked without waiting, so the change must reach the page within this call.
    moments->changed("p0", std::nullopt);
    EXPECT_TRUE(detail->gone());
    auto* missing = new ui::moments::MomentDetailPage("nope", std::nullopt);
    // This replaces the window that held detail, which must not be used from here on. "nope" is
    // not stored, so the 404 alone has to turn the page to gone.
    host(missing);
    ASSERT_TRUE(waitUntil([&] { return missing->gone(); }));
}

}  // namespace
}  // namespace fenk::test
