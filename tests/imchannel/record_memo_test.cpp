// Record revisions, and what a list keeps by them between hand-overs: after
// any change to the list the kept values are those a fresh derivation gives,
// and only the changed records are derived again.
#include "imsdk/im_types.h"
#include "imsdk/record_memo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace fenk::imsdk {
namespace {

TEST(ImRecordRevisions, ACopyKeepsItsRevisionAndEveryChangeTakesANewOne) {
    ImConversation a(Json{{"conversationID", "a"}, {"unreadCount", 1}});
    // Copying carries the revision over, which lets a list that was copied as a whole still be
    // matched with what was kept for the old one.
    const ImConversation copy = a;
    EXPECT_EQ(copy.revision(), a.revision());
    // A revision says where a record came from, not what it holds: equal content built a second
    // time counts as a different record.
    EXPECT_NE(ImConversation(a.json()).revision(), a.revision()) << "made again from its JSON";

    const uint64_t before = a.revision();
    a.set("unreadCount", 2);
    EXPECT_NE(a.revision(), before);
    const uint64_t afterSet = a.revision();
    // Here the change is written through the reference that edit() returns, not through set(), and
    // it must show in the revision just the same.
    a.edit()["showName"] = "A";
    EXPECT_NE(a.revision(), afterSet);
    EXPECT_EQ(copy.revision(), before) << "the copy is not touched";
}

// Id and count both come from i, so each chat of a list derives to a text of its own, such as
// "c7:7".
ImConversation chat(int i) {
    return ImConversation(Json{{"conversationID", "c" + std::to_string(i)}, {"unreadCount", i}});
}

// Reads both members on purpose: after bump, "c7:7" becomes "c7:107", so a stale kept value is
// visible when the values are compared.
std::string derived(const ImConversation& c) {
    return c.conversationID() + ":" + std::to_string(c.unreadCount());
}

// From a list of 20 chats (c0..c19) to the one each case makes of it.
struct ListChange {
    const char* what;
    std::function<void(std::vector<ImConversation>&)> change;
    // Derivations the second update may make, not counting the 20 of the first one.
    size_t derivedAgain;
};

// Adding 100 lifts the count out of the 0 to 19 the list starts with, so the new text differs from
// each old one.
void bump(ImConversation& c) {
    c.set("unreadCount", c.unreadCount() + 100);
}

TEST(RecordMemo, OnlyChangedRecordsAreDerivedAndTheValuesAreAFreshDerivationsAfterAnyChange) {
    // Takes the element at from and puts it at top, pushing those between one place down. With
    // from 12 and top 0 the list becomes c12, c0 to c11, c13 and so on. It needs top to be no
    // greater than from.
    const auto moveToTop = [](std::vector<ImConversation>& l, size_t from, size_t top) {
        std::rotate(l.begin() + long(top), l.begin() + long(from), l.begin() + long(from) + 1);
    };
    // The counts are exact, not upper limits, so a change in how the memo matches records shows
    // here even when the values stay right. Leaving records out costs nothing and so does a full
    // reversal, while moving one unchanged record costs one derivation.
    const std::vector<ListChange> cases = {
        {"nothing", [](auto&) {}, 0},
        {"one changed in place", [](auto& l) { bump(l[7]); }, 1},
        {"the first changed", [](auto& l) { bump(l[0]); }, 1},
        {"the last changed", [](auto& l) { bump(l[19]); }, 1},
        {"one changed and moved to the top",
         [&](auto& l) {
             bump(l[12]);
             moveToTop(l, 12, 0);
         },
         1},
        {"one changed and moved up below three pinned",
         [&](auto& l) {
             bump(l[15]);
             moveToTop(l, 15, 3);
         },
         1},
        {"one moved to the top unchanged", [&](auto& l) { moveToTop(l, 9, 0); }, 1},
        {"one moved down unchanged", [](auto& l) { std::rotate(l.begin() + 2, l.begin() + 3, l.begin() + 10); }, 1},
        {"one left out", [](auto& l) { l.erase(l.begin() + 5); }, 0},
        {"the first left out", [](auto& l) { l.erase(l.begin()); }, 0},
        {"six in a row left out", [](auto& l) { l.erase(l.begin() + 4, l.begin() + 10); }, 0},
        {"one new at the top", [](auto& l) { l.insert(l.begin(), chat(50)); }, 1},
        {"one new at the end", [](auto& l) { l.push_back(chat(50)); }, 1},
        {"two changed apart, both moved up",
         [&](auto& l) {
             bump(l[10]);
             bump(l[17]);
             // This first move only turns places 0 to 10, so c17 is still at index 17 when the
             // next line moves it.
             moveToTop(l, 10, 0);
             moveToTop(l, 17, 0);
         },
         2},
        {"two changed side by side", [](auto& l) { bump(l[4]), bump(l[5]); }, 2},
        {"every other changed",
         [](auto& l) {
             // Touches the indexes 0, 2 and so on up to 18, which makes ten records.
             for (size_t i = 0; i < l.size(); i += 2) bump(l[i]);
         },
         10},
        {"reversed", [](auto& l) { std::reverse(l.begin(), l.end()); }, 0},
        {"all made again from their JSON",
         [](auto& l) {
             // The content stays equal but each record gets a new revision, so nothing kept can be
             // used again and all 20 are derived.
             for (auto& c : l) c = ImConversation(c.json());
         },
         20},
        {"emptied", [](auto& l) { l.clear(); }, 0},
    };
    for (const ListChange& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ImConversation> list;
        for (int i = 0; i < 20; ++i) list.push_back(chat(i));
        RecordMemo<std::string> memo;
        memo.update(list, derived);
        // A new memo has nothing kept. This also fixes the base that is subtracted after the
        // second update.
        ASSERT_EQ(memo.derived(), 20u);

        c.change(list);
        memo.update(list, derived);
        // derived() is a running total over all updates, hence the 20 taken off.
        EXPECT_EQ(memo.derived() - 20, c.derivedAgain);
        std::vector<std::string> fresh;
        for (const auto& conv : list) fresh.push_back(derived(conv));
        EXPECT_EQ(memo.values(), fresh);
    }
}

// Rows handed as pointers into a list that is replaced each time, as the
// chat list is: a sequence of changes ends with the values a fresh memo gives.
TEST(RecordMemo, PointerRowsOverASequenceOfChangesEndAsAFreshMemo) {
    std::vector<ImConversation> list;
    for (int i = 0; i < 200; ++i) list.push_back(chat(i));
    RecordMemo<std::string> memo;
    // Builds new pointers for each hand-over. They point into the current list, which the next
    // round replaces, so the memo must not go back to the rows of an earlier update.
    const auto hand = [&](RecordMemo<std::string>& m) {
        std::vector<const ImConversation*> rows;
        for (const auto& c : list) rows.push_back(&c);
        m.update(rows, derived);
    };
    hand(memo);
    uint32_t seed = 7;
    // A small generator with a fixed seed, so each run makes the same changes. The shift drops the
    // low bits, which repeat after very few steps in such a generator. n must not be zero.
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // Counts the rounds that alter or add a record. An erase is not counted, because the remaining
    // records keep their revisions.
    size_t changed = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<ImConversation> copy = list;  // a new list, as the store hands one
        switch (next(4)) {
            case 0: {
                const size_t at = next(uint32_t(copy.size()));
                bump(copy[at]);
                // Brings the changed chat to the front, as a chat with a new message moves up.
                std::rotate(copy.begin(), copy.begin() + long(at), copy.begin() + long(at) + 1);
                ++changed;
                break;
            }
            case 1: bump(copy[next(uint32_t(copy.size()))]), ++changed; break;
            case 2: copy.erase(copy.begin() + long(next(uint32_t(copy.size())))); break;
            // Ids from c1000 on are clear of the first 200 and differ from round to round.
            default: copy.insert(copy.begin() + long(next(uint32_t(copy.size()))), chat(1000 + round)), ++changed;
        }
        list = std::move(copy);
        hand(memo);
    }
    RecordMemo<std::string> fresh;
    hand(fresh);
    EXPECT_EQ(memo.values(), fresh.values());
    // The 200 are the first hand-over, in which every chat was new.
    EXPECT_EQ(memo.derived() - 200, changed) << "each change derived once, nothing else";
}

}  // namespace
}  // namespace fenk::imsdk
