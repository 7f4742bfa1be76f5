// The moments' friend picker: a dialog over the friends the moments store
// holds, searched by display name; it answers the ticked ids, keeps chosen
// ids that are no longer friends, answers an empty choice, and nothing when
// cancelled. Drawn light and dark.
#include "moments/moments_fixture.h"
#include "services/i18n.h"
#include "ui/kit/modal.h"
#include "ui/moments/friend_picker.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace fenk::test {
namespace {

using ui::moments::FriendPickerView;

// The parameter picks the look, true for dark, so each test body runs once per theme and suffix()
// keeps the two sets of pictures apart.
class FriendPickerTest : public MomentsTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MomentsTest::SetUp();
        ui::themes().setMode(GetParam() ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // Moves the test clock on by the length of the theme animation, so that the change of
        // colours is over before a picture is taken.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    void TearDown() override {
        // The theme controller is shared by the whole process, so light is put back for the tests
        // that follow, while the fixture's clock still exists.
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        MomentsTest::TearDown();
    }
    QString suffix() const { return GetParam() ? "dark" : "light"; }
    // Opens the picker over a page; answer gets its result once it closes.
    FriendPickerView* open(QStringList initial) {
        // A test may open the picker more than once, so the outcome of the previous round is
        // cleared first. page and navi must already be set.
        answered = false;
        answer.reset();
        // A QCoro task starts running at once, so the picker is requested inside this call; the
        // task is kept in running while it waits for the user.
        running = run(std::move(initial));
        FriendPickerView* view = nullptr;
        // ASSERT macros need a void function, so a picker that never appears is recorded here and
        // returned as null, and the callers assert on the pointer.
        EXPECT_TRUE(waitUntil([&] { return (view = navi->findChild<FriendPickerView*>()) != nullptr; }));
        settle();
        return view;
    }
    // initial is taken by value because the coroutine outlives the call that starts it. answered
    // is set last and kept apart from answer, since a cancelled picker also leaves answer empty
    // and could not be told from one still open.
    QCoro::Task<> run(QStringList initial) {
        auto picking = ui::moments::pickFriends(page, "Who may see it", std::move(initial));
        answer = co_await std::move(picking);
        answered = true;
    }
    void finish() {
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        // Pending deletes run before the next open(), which takes the first FriendPickerView it
        // finds under navi and might otherwise meet the closed one.
        flushDeletes();
    }

    QWidget* page = nullptr;
    ui::Navigator* navi = nullptr;
    QCoro::Task<> running;
    bool answered = false;
    std::optional<QStringList> answer;
};

TEST_P(FriendPickerTest, WithoutFriendsItSaysSoAndAnswersAnEmptyChoiceOrNothing) {
    signIn();
    page = new QWidget;
    navi = host(page, 600, 800);
    FriendPickerView* view = open({});
    ASSERT_TRUE(view);
    auto* empty = view->findChild<QLabel*>("momentFriendsEmpty");
    ASSERT_TRUE(empty && empty->isVisible());
    EXPECT_EQ(empty->text(), i18n::t("components.friendsPicker.empty"));
    EXPECT_EQ(view->confirmButton()->text(), i18n::t("components.friendsPicker.confirmN", {{"n", "0"}}));
    EXPECT_TRUE(view->confirmButton()->isEnabled()) << "nothing ticked is an answer too";
    EXPECT_EQ(view->width(), FriendPickerView::kWidth);
    // The window is hosted 800 high, so the dialog must be 480.
    EXPECT_EQ(view->height(), 800 * 6 / 10) << "60 % of the window's height";
    EXPECT_TRUE(grabPng(navi, shotsDir() + "/moments_friend_picker_empty_" + suffix() + ".png"));
    view->confirmButton()->click();
    finish();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isEmpty());

    // Opened with an id already chosen, so that cancelling can be told from confirming: the answer
    // has no value at all, neither the initial list nor an empty one.
    view = open({"carol"});
    ASSERT_TRUE(view);
    view->findChild<QPushButton*>("momentFriendsCancel")->click();
    finish();
    EXPECT_FALSE(answer.has_value()) << "cancelled";
}

TEST_P(FriendPickerTest, SearchTicksAndAnswersKeepingChosenIdsThatAreNoFriendsAnyMore) {
    signIn();
    // Dave's remark is what he is displayed by, and "Uncle" occurs there but not in his nickname,
    // so the search below proves which name is matched. Its length also puts a long line into the
    // pictures.
    ASSERT_EQ(stub().seed({{"friends", Json::array({Json{{"friendUserID", "carol"}, {"userID", "carol"}, {"nickname", "Carol Jensen"}},
                                                    Json{{"friendUserID", "dave"}, {"userID", "dave"}, {"nickname", "Dave"},
                                                         {"remark", "Uncle Dave with a rather long remark for one line"}},
                                                    Json{{"friendUserID", "erin"}, {"userID", "erin"}, {"nickname", "Erin"}}})}}),
              "");
    await(moments->loadFriends());
    ASSERT_EQ(moments->friends().size(), 3u);
    page = new QWidget;
    navi = host(page, 600, 800);
    // "ghost" is not among the seeded friends: it gets no row, yet stays in the selection and in
    // the count on the button.
    FriendPickerView* view = open({"ghost", "erin"});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->shown(), QStringList({"carol", "dave", "erin"}));
    EXPECT_EQ(view->confirmButton()->text(), i18n::t("components.friendsPicker.confirmN", {{"n", "2"}}))
        << "an id that is no friend counts";
    EXPECT_TRUE(grabPng(navi, shotsDir() + "/moments_friend_picker_" + suffix() + ".png"));

    struct Search {
        QString text;
        QStringList shown;
    };
    // "  UNCLE " finds dave only if blanks are trimmed and case is ignored. "a" is in Carol Jensen
    // and in dave's remark but not in Erin. The empty text comes last because the taps below need
    // the three rows back.
    for (const Search& s : {Search{"  UNCLE ", {"dave"}}, Search{"a", {"carol", "dave"}}, Search{"zzz", {}}, Search{"", {"carol", "dave", "erin"}}}) {
        SCOPED_TRACE(s.text.toStdString());
        view->searchField()->setText(s.text);
        EXPECT_EQ(view->shown(), s.shown);
        EXPECT_EQ(view->findChild<QLabel*>("momentFriendsEmpty")->isVisible(), s.shown.isEmpty());
    }
    // A tap on a row ticks it; again unticks it.
    auto* list = qobject_cast<QAbstractScrollArea*>(view->list());
    ASSERT_TRUE(list);
    const auto tapRow = [&](int row) {
        // Aims at the middle of a row 52 high in an unscrolled list: row 2 gives y = 130, inside
        // 104 to 155. The numbers must follow the list's row height.
        const QPoint at(list->viewport()->width() / 2, row * 52 + 26);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    tapRow(0);
    EXPECT_EQ(view->selected(), QStringList({"ghost", "erin", "carol"}));
    // Row 2 is erin, ticked from the start, so this tap removes her. The remaining ids keep their
    // order, and a new tick goes to the end.
    tapRow(2);
    EXPECT_EQ(view->selected(), QStringList({"ghost", "carol"}));
    EXPECT_EQ(view->confirmButton()->text(), i18n::t("components.friendsPicker.confirmN", {{"n", "2"}}));
    view->confirmButton()->click();
    finish();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, QStringList({"ghost", "carol"}));
}

INSTANTIATE_TEST_SUITE_P(Looks, FriendPickerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace fenk::test
