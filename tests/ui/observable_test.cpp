/*
 * Registers callbacks on an observable value, changes the value and counts the calls. Listening
 * ends with the context object passed in, with the last copy of the returned Subscription, or with
 * cancel(), depending on the test. Notification runs inside set(), so the counts are checked right
 * after it.
 */
#include <gtest/gtest.h>

#include <QObject>

#include "util/observable.h"

namespace fenk {
namespace {

TEST(Observable, TellsListenersOnlyOfRealChanges) {
    Observable<int> value(1);
    std::vector<int> heard;
    auto sub = value.listen(nullptr, [&](const int& v) { heard.push_back(v); });
    // The value starts at 1, so this set is silent; the next one records 2, the repeat adds
    // nothing, and update() records a second 2 although the value stays equal.
    value.set(1);
    value.set(2);
    value.set(2);
    value.update([](int& v) { v = 2; });  // in-place changes always notify
    EXPECT_EQ(heard, (std::vector<int>{2, 2}));
    sub.cancel();
    value.set(3);
    EXPECT_EQ(heard.size(), 2u);
}

TEST(Observable, ListeningEndsWithTheContextOrTheSubscription) {
    Observable<QString> value;
    int viewCalls = 0, scopedCalls = 0;
    auto* view = new QObject;
    value.watch(view, [&](const QString&) { ++viewCalls; });
    {
        auto sub = value.listen(nullptr, [&](const QString&) { ++scopedCalls; });
        value.set("a");
    }
    delete view;
    value.set("b");
    EXPECT_EQ(viewCalls, 1);
    EXPECT_EQ(scopedCalls, 1);
    EXPECT_EQ(value.listenerCount(), 0);
}

TEST(Observable, ListenersMayUnsubscribeOthersAndDestroyTheValueWhileNotified) {
    auto value = std::make_unique<Observable<int>>(0);
    // Declared ahead of the first listener so that its callback can cancel it; first registers
    // earlier, so it runs while second is still waiting for its turn.
    Subscription second;
    int secondCalls = 0;
    auto first = value->listen(nullptr, [&](const int&) {
        second.cancel();  // removed during the same round: not called any more
        value.reset();    // and the observable goes away mid-notification
    });
    second = value->listen(nullptr, [&](const int&) { ++secondCalls; });
    value->set(1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(value, nullptr);
    first.cancel();  // a subscription outliving its observable is harmless
}

TEST(Observable, CopiesOfASubscriptionShareOneListening) {
    Observable<int> value;
    int calls = 0;
    auto original =
        std::make_unique<Subscription>(value.listen(nullptr, [&](const int&) { ++calls; }));
    Subscription copy = *original;
    original.reset();  // another copy still holds it
    value.set(1);
    EXPECT_EQ(calls, 1);
    copy.cancel();
    value.set(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(value.listenerCount(), 0);
}

TEST(Observable, BindCallsAtOnceWithTheCurrentValue) {
    Observable<int> value(7);
    QObject view;
    std::vector<int> heard;
    value.bind(&view, [&](const int& v) { heard.push_back(v); });
    value.set(8);
    EXPECT_EQ(heard, (std::vector<int>{7, 8}));
}

}  // namespace
}  // namespace fenk
