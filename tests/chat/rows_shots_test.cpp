// Pictures of every row kind, own and others', in a one-to-one chat and a
// group, light and dark, wide and narrow, for a look by eye.
#include "chat_fixture.h"

#include "im/kinds/burn.h"
#include "im/kinds/burn_rules.h"
#include "media/sent_paths.h"
#include "services/preferences.h"
#include "ui/chat/burn/chat_burn.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/theme/theme_controller.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

namespace fenk::test {
namespace {

using ui::Brightness;

// Seeds a message history into the stub, opens a chat page on it and saves what the navigator
// shows as a PNG, once per brightness. The saved pictures are not compared with anything; the
// checks cover loading, saving and a few states on the way.
class RowShots : public ChatTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // The theme change is animated, so the test clock is moved past its length; otherwise
        // pictures could be taken in colours between the two themes.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    // The theme and the sent paths outlive a single test, so both are put back. This happens
    // before the base class tears down, while the fixture's clock can still finish the animation.
    void TearDown() override {
        media::forgetSentPaths();
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChatTest::TearDown();
    }
    // Pending events are handled first so that outstanding layout and paint work is done. The
    // brightness becomes part of the file name, as in rows_group_dark.png, or the second run would
    // overwrite the first.
    void shot(const QString& name) {
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/rows_" + name + "_" + suffix + ".png"));
    }

    // Supplies ids and sequence numbers. GoogleTest builds a new fixture for each test, so the
    // first message made in a test is k1, which the selection test relies on.
    int n = 0;
    // Builds the fields common to all kinds, with the time given in minutes from kT0. The counter
    // is added in milliseconds so that messages of one minute keep distinct, rising times: the
    // fifth message at minute 9 is sent at kT0 + 540,005. An empty group means a one-to-one chat
    // with session type 1 and the other person as receiver.
    Json base(const std::string& from, int type, qint64 minute, const std::string& group = {}) {
        ++n;
        const bool mine = from == "alice";
        Json m{{"clientMsgID", "k" + std::to_string(n)},
               {"sendID", from},
               {"recvID", group.empty() ? (mine ? "bob" : "alice") : ""},
               {"senderNickname", from == "alice" ? "Alice" : from == "bob" ? "Bob" : "Carol"},
               {"sessionType", group.empty() ? 1 : 3},
               {"contentType", type},
               {"status", 2},
               {"isRead", true},
               {"seq", n},
               {"sendTime", kT0 + minute * 60'000 + n},
               {"createTime", kT0 + minute * 60'000 + n}};
        if (!group.empty()) m["groupID"] = group;
        return m;
    }
    Json textMsg(const std::string& from, qint64 minute, const std::string& body, const std::string& group = {}) {
        Json m = base(from, 101, minute, group);
        m["textElem"] = {{"content", body}};
        return m;
    }
    // Paints a 640 by 400 picture, the size the messages declare for it, and saves it in the
    // caller's folder. QTemporaryDir deletes its content when destroyed, so that folder has to
    // outlive the pages that show the picture.
    QString localPicture(QTemporaryDir& dir) {
        QImage img(640, 400, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 0, 400);
        g.setColorAt(0, QColor(0x7FB3E8));
        g.setColorAt(1, QColor(0xF4C27A));
        p.fillRect(img.rect(), g);
        p.setBrush(QColor(0x3D6B4F));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon({QPoint(0, 400), QPoint(220, 150), QPoint(380, 300), QPoint(500, 190),
                                QPoint(640, 400)}));
        // Painting is ended before saving, so the drawing is complete and the image is no longer
        // in use by the painter.
        p.end();
        const QString path = dir.filePath("ridge.png");
        img.save(path);
        return path;
    }
};

TEST_P(RowShots, EveryKindOneToOne) {
    start();
    QTemporaryDir dir;
    const QString picture = localPicture(dir);
    Json list = Json::array();
    // Minute -3000 is 50 hours before kT0, which puts the first messages on an earlier date than
    // the rest. The three texts from alice that follow are a minute apart and form one run with a
    // first, a middle and a last bubble.
    list.push_back(textMsg("bob", -3000, "Morning! Did you see the forecast? https://127.0.0.1/demo/trail"));
    list.push_back(textMsg("alice", -2990, "Yes, sunny all day"));
    list.push_back(textMsg("alice", -2989, "Let's go early"));
    list.push_back(textMsg("alice", -2988, "Around 7 at the station?"));
    Json quote = base("bob", 114, -2980);
    quote["textElem"] = {{"content", "Perfect, 7 it is 👍"}};
    // At this point the last entry is alice's question about the station, so that is what gets
    // quoted. Adding another message before this line would change the quote.
    quote["quoteElem"] = {{"text", "Perfect, 7 it is 👍"},
                          {"quoteMessage", list.back()}};
    list.push_back(quote);
    Json notice = base("bob", 2101, -2979);
    // The detail is JSON kept as a string within the message, so it is written as raw text and not
    // as a nested object.
    notice["notificationElem"] = {{"detail", R"({"revokerID":"bob","revokerNickname":"Bob"})"}};
    list.push_back(notice);
    Json pic = base("alice", 102, 0);
    // The own picture gets a fixed id because the sent path is recorded under it. Without that
    // record the local file would not be accepted for this message, and it carries no address to
    // load from instead.
    pic["clientMsgID"] = "pic-own";
    pic["pictureElem"] = {{"sourcePath", picture.toStdString()},
                          {"sourcePicture", {{"width", 640}, {"height", 400}}}};
    media::noteSentPath("pic-own", picture);
    list.push_back(pic);
    Json theirPic = base("bob", 102, 1);
    // No address is given, only a size, so the row has to reserve its shape from 300 by 400, an
    // aspect of 0.75 that lies within the limits for pictures.
    theirPic["pictureElem"] = {{"sourcePicture", {{"width", 300}, {"height", 400}}}};
    theirPic["ex"] = R"({"caption":"the view from the top last year"})";
    list.push_back(theirPic);
    Json video = base("bob", 104, 2);
    video["videoElem"] = {{"duration", 75}, {"snapshotWidth", 1280}, {"snapshotHeight", 720}};
    list.push_back(video);
    Json voice = base("bob", 103, 3);
    // The two voice lengths lie on either side of the width cap: by the waveform rule 12 seconds
    // give 60 + 36 = 96, while 31 would give 153 and are cut to 150.
    voice["soundElem"] = {{"duration", 12}, {"sourceUrl", "http://elsewhere.example/v.m4a"}};
    list.push_back(voice);
    Json myVoice = base("alice", 103, 4);
    myVoice["soundElem"] = {{"duration", 31}};
    list.push_back(myVoice);
    Json file = base("bob", 105, 5);
    file["fileElem"] = {{"fileName", "trail-map-east-ridge-2026-final.pdf"}, {"fileSize", 1536000}};
    list.push_back(file);
    Json card = base("bob", 108, 6);
    card["cardElem"] = {{"userID", "carol"}, {"nickname", "Carol Lin"}};
    list.push_back(card);
    Json place = base("alice", 109, 7);
    place["locationElem"] = {{"description", R"({"name":"East Ridge trailhead","addr":"Ridge Road 14, Lakeside"})"},
                             {"latitude", 46.5}, {"longitude", 8.1}};
    list.push_back(place);
    Json fwd = textMsg("alice", 8, "Bring warm layers, it gets windy up there.");
    // The forwarded mark names its source but has an empty id, so a name is all there is to show.
    fwd["ex"] = R"({"fromUser":{"id":"","name":"Weather Bot"}})";
    list.push_back(fwd);
    Json failed = textMsg("alice", 9, "See you tomorrow!");
    // The status is changed before the message is added, since push_back copies it into the list.
    // The default of 2 from base becomes 3 for failed here and 1 for sending below.
    failed["status"] = 3;
    list.push_back(failed);
    Json sending = textMsg("alice", 9, "And the thermos ☕");
    sending["status"] = 1;
    list.push_back(sending);
    ASSERT_EQ(stub().seed({{"messages", list}}), "");
    // Answers the preview request for the link in the first message. It is registered before a
    // page opens, as the page may ask as soon as the row appears.
    backend.server.replyJson("GET", "/biz/link/preview",
                             {{"title", "East ridge trail"},
                              {"description", "14 km loop with a lake halfway; best started early."},
                              {"site", "Zolva Trails"}});
    // One history is shown at two widths, and each page is closed before the next opens so that
    // they do not share the navigator. The width also picks the name: 900 is above 600 and gives
    // direct_wide, 380 gives direct_narrow.
    for (auto size : {QSize(900, 2100), QSize(380, 2300)}) {
        ChatPage* page = open(bobChat(), size);
        ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
        advance(50);
        shot(size.width() > 600 ? "direct_wide" : "direct_narrow");
        close(page);
    }
}

// Neighbouring messages are at most about a minute apart, so the time limit cannot split them and
// the runs end where the sender changes: two from bob, one from carol, two from alice, one from
// carol.
TEST_P(RowShots, GroupRuns) {
    start();
    Json list = Json::array();
    list.push_back(textMsg("bob", 0, "Who is coming on Saturday?", "g1"));
    list.push_back(textMsg("bob", 1, "We need to book the cabin by Thursday", "g1"));
    list.push_back(textMsg("carol", 2, "Me! 🙋", "g1"));
    list.push_back(textMsg("alice", 3, "Count me in", "g1"));
    list.push_back(textMsg("alice", 3, "I can drive two more people", "g1"));
    list.push_back(textMsg("carol", 4, "Great, I'll bring snacks and the old map of the ridge with all the "
                                       "little side trails marked", "g1"));
    ASSERT_EQ(stub().seed({{"groups", {Json{{"groupID", "g1"}, {"groupName", "Hiking"},
                                            {"members", {Json{{"userID", "alice"}, {"roleLevel", 20}},
                                                         Json{{"userID", "bob"}}, Json{{"userID", "carol"}}}}}}},
                           {"messages", list}}),
              "");
    // The conversation is made by hand and must agree with the seeded data: type 3 matches the
    // session type base gives to group messages, and g1 is the id they carry.
    ChatPage* page = open(ImConversation(Json{{"conversationID", "sg_g1"}, {"conversationType", 3},
                                              {"groupID", "g1"}, {"showName", "Hiking"}}),
                          QSize(700, 820));
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    advance(50);
    shot("group");
}

TEST_P(RowShots, SelectedText) {
    start();
    Json list = Json::array();
    list.push_back(textMsg("bob", 0, "The trail starts behind the old mill, then follows the river up to the "
                                     "second bridge where we can stop for lunch"));
    list.push_back(textMsg("alice", 1, "Sounds good, see you at the mill at nine"));
    ASSERT_EQ(stub().seed({{"messages", list}}), "");
    ChatPage* page = open(bobChat(), QSize(520, 360));
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    advance(50);
    ui::chat::MessageList* chatList = page->list();
    QWidget* vp = chatList->viewport();
    // Presses at a character and drags to another, as the mouse does.
    auto selectIn = [&](const QString& key, int from, int to) {
        // Finds the pixels for two text positions by asking the list about each point of the
        // viewport and keeping the first hit, with -1 standing for not found. Searching avoids
        // fixed coordinates, which would depend on fonts and line breaks.
        QPoint a(-1, -1), b(-1, -1);
        for (int y = 0; y < vp->height(); ++y)
            for (int x = 0; x < vp->width(); ++x) {
                QString at;
                const int c = chatList->textCursorAt({x, y}, &at);
                if (at != key) continue;
                if (c == from && a.x() < 0) a = {x, y};
                if (c == to && b.x() < 0) b = {x, y};
            }
        // A failed ASSERT inside a lambda leaves the lambda, not the test, so the test goes on to
        // the checks after the call.
        ASSERT_GE(a.x(), 0);
        ASSERT_GE(b.x(), 0);
        // Qt separates the button that caused an event from those held down: the move is caused by
        // none but has the left one held, and the release is caused by the left one with none held
        // any more. A move without a held button would not count as a drag.
        QMouseEvent press(QEvent::MouseButtonPress, a, vp->mapToGlobal(a), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent move(QEvent::MouseMove, b, vp->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, b, vp->mapToGlobal(b), Qt::LeftButton, Qt::NoButton, {});
        // sendEvent delivers at once and does not take ownership, so events on the stack are fine
        // and the selection is in place when the lambda returns.
        QCoreApplication::sendEvent(vp, &press);
        QCoreApplication::sendEvent(vp, &move);
        QCoreApplication::sendEvent(vp, &release);
    };
    // Position 10 is the start of "starts" and 95 falls inside "can", so the selection runs
    // through most of the sentence and across its line breaks in this narrow page.
    selectIn("k1", 10, 95);
    EXPECT_FALSE(page->list()->selectedText().isEmpty());
    shot("selected_theirs");
    // "Sounds good, " takes 13 characters and "see you at the mill" another 19, so the range is 13
    // to 32 with the end not included.
    selectIn("k2", 13, 32);
    EXPECT_EQ(page->list()->selectedText(), "see you at the mill");
    shot("selected_mine");
}

// A pinned row, burn countdowns on both sides (one kept), quotes with a
// picture's thumbnail, and a quote of a message revoked meanwhile.
TEST_P(RowShots, MarksAndQuoteThumbnails) {
    MemoryPreferences devicePrefs;
    Preferences::setInstance(&devicePrefs);
    start();
    QTemporaryDir dir;
    const QString picture = localPicture(dir);
    Json list = Json::array();
    Json pic = base("alice", 102, 0);
    pic["clientMsgID"] = "pic-own";
    pic["pictureElem"] = {{"sourcePath", picture.toStdString()},
                          {"sourcePicture", {{"width", 640}, {"height", 400}}}};
    media::noteSentPath("pic-own", picture);
    list.push_back(pic);
    Json quote = base("bob", 114, 1);
    // The quote holds a full copy of the picture message, including the id whose path was recorded
    // above, so its thumbnail can be found from the same local file.
    quote["quoteElem"] = {{"text", "That ridge! Is this from last weekend?"}, {"quoteMessage", pic}};
    list.push_back(quote);
    Json pinned = textMsg("alice", 2, "Meet at the station at 7, platform 4");
    pinned["clientMsgID"] = "pinned";
    list.push_back(pinned);
    Json said = textMsg("bob", 3, "I'll bring the old map too");
    said["clientMsgID"] = "said";
    list.push_back(said);
    Json reply = base("alice", 114, 4);
    // The copy of "said" is taken now, while the message is still intact. The revocation further
    // down therefore changes the original and leaves this embedded copy as it was, which is the
    // state the row has to handle.
    reply["quoteElem"] = {{"text", "Great, thanks"}, {"quoteMessage", said}};
    list.push_back(reply);
    Json theirs = textMsg("bob", 5, "The gate code is 4711, this one burns");
    theirs["ex"] = burn::exWithBurn(std::nullopt, 30);
    list.push_back(theirs);
    Json mine = textMsg("alice", 6, "Got it, thanks");
    mine["ex"] = burn::exWithBurn(std::nullopt, 30);
    list.push_back(mine);
    Json kept = textMsg("bob", 7, "And the wifi is trailhead2026");
    kept["clientMsgID"] = "kept";
    kept["ex"] = burn::exWithBurn(std::nullopt, 300);
    list.push_back(kept);
    Json waiting = textMsg("alice", 8, "Not read yet");
    // base marks messages as read, so the flag is cleared here to show a burn message of the
    // user's own that is still waiting for its reader.
    waiting["isRead"] = false;
    waiting["ex"] = burn::exWithBurn(std::nullopt, 30);
    list.push_back(waiting);
    ASSERT_EQ(stub().seed({{"messages", list}}), "");
    // The pin must name the id "pinned" and its sequence number 3: the picture took 1 and the
    // quote 2, and replacing an id does not change the counter.
    backend.server.on("POST", "/biz/msgs/pins/query", [](const backend::HttpRequest&) {
        return backend::HttpReply::json({{"same", false}, {"version", "v1"}, {"canPinAll", true},
                                         {"pins", {{{"clientMsgID", "pinned"}, {"seq", 3}, {"at", 100}, {"forAll", true}}}}});
    });
    ChatPage* page = open(bobChat(), QSize(560, 1000));
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == list.size(); }));
    // Pins come from a request of their own, so having all messages does not mean the mark is
    // there yet. The state is tested for null before it is read.
    ASSERT_TRUE(waitUntil([&] { return page->list()->stateOf("pinned") && page->list()->stateOf("pinned")->pinned; }));
    // The keep mark is set before _burnSeen runs, so that pass already finds it.
    im->burn().keep(ImMessage(kept).json(), true);
    page->frame()->burn()->_burnSeen();
    // The signal is raised directly, after the history has loaded, so the page handles it as a
    // revocation of a message it already shows.
    emit im->revoked(Json{{"clientMsgID", "said"}, {"revokerID", "bob"}, {"revokerNickname", "Bob"}});
    // Three seconds of test time go by so that running countdowns have moved on from their
    // starting value.
    advance(3'000);
    advance(50);
    shot("marks");
    close(page);
    Preferences::setInstance(nullptr);
}

// Runs each test above twice, and GetParam() in the fixture returns the brightness of the current
// run.
INSTANTIATE_TEST_SUITE_P(Appearances, RowShots, ::testing::Values(Brightness::Light, Brightness::Dark));

}  // namespace
}  // namespace fenk::test
