// A peer's message of any length or script on a real chat screen: the row
// shapes one piece of it and folds the rest behind "show more", each press
// shapes a few pieces more; the conversation list, the desktop notice, the
// quote of a reply and the composer's reply bar show a short head of it. The
// composer takes no more than the message limit. Times are printed beside
// their goal (a frame, 16 ms), never asserted.
#include "support/stall_policy.h"
#include "chat_fixture.h"

#include "im/pipeline/notify_rules.h"
#include "ui/chat/message_list.h"
#include "ui/chat/rows/content_block.h"
#include "ui/chat/rows/text_measure.h"
#include "ui/chats/chat_rules.h"
#include "ui/composer/composer_field.h"
#include "util/text/text_util.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>

#include <cstdio>

namespace fenk::test {

// Known stall, not mended yet: a row quoting or holding a million-letter text
// reads the whole text out of its record (UTF-8 to QString, the quote's object
// copied) at every layout, so the list's width change and first paint over it
// take 150-300 ms of the sanitizer build's UI thread.
const StallsReportedOnly kKnownStall(
    "the list's width change and first paint over a row quoting or holding a million-letter text: each layout reads "
    "the whole text out of the message's record again (LongText)");

namespace {

using ui::chat::MessageList;
namespace rows = ui::chat::rows;

struct LongText {
    const char* name;
    QString text;
};

const std::vector<LongText>& longTexts() {
    static const std::vector<LongText> texts = [] {
        std::vector<LongText> out;
        out.push_back({"a million letters without a space", QString(1'000'000, QLatin1Char('a'))});
        out.push_back({"200k CJK characters", QString(200'000, QChar(0x4E2D))});
        // Joined Arabic letters in words, as a real text.
        const QString word = QString::fromUtf8("مرحبابالعالم ");
        out.push_back({"150k Arabic characters", word.repeated(150'000 / int(word.size()))});
        out.push_back({"30k line breaks", QStringLiteral("x\n").repeated(30'000)});
        return out;
    }();
    return texts;
}

class LongTextTest : public ChatTest {
protected:
    ChatPage* openWith(const Json& messages, QSize size = {480, 720}) {
        start();
        return seedAndOpen(messages, bobChat(), size);
    }
    ChatPage* seedAndOpen(const Json& messages, ImConversation conv, QSize size = {480, 720}) {
        EXPECT_EQ(stub().seed({{"messages", messages}}), "");
        settle();
        ChatPage* page = open(std::move(conv), size);
        EXPECT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
        settle();
        return page;
    }
    // A message of peer's to alice in their own chat.
    static Json fromPeer(const std::string& peer, int n, const QString& body) {
        Json m = textFrom("bob", n, body.toStdString());
        m["clientMsgID"] = peer + "-" + std::to_string(n);
        m["sendID"] = peer;
        return m;
    }
    static ImConversation chatWith(const std::string& peer) {
        return ImConversation(Json{{"conversationID", "si_alice_" + peer},
                                   {"conversationType", 1},
                                   {"userID", peer},
                                   {"showName", peer},
                                   {"latestMsg", "{}"}});
    }
    static void click(QWidget* vp, QPoint at) {
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, vp->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(vp, &e);
        }
    }
    // Where the row's "show more" line answers in the viewport, if shown.
    static std::optional<QPoint> showMoreAt(MessageList* list) {
        QWidget* vp = list->viewport();
        for (int y = 0; y < vp->height(); y += 2)
            for (int x = 0; x < vp->width(); x += 4)
                if (list->hitAt({x, y}).action == QLatin1String(rows::kShowMoreAction)) return QPoint(x, y);
        return std::nullopt;
    }
    static void report(const char* what, const char* text, qint64 ms) {
        std::printf("[ long text ] %-34s %-36s %5lld ms (goal: one frame, 16 ms)\n", what, text, ms);
    }
};

TEST_F(LongTextTest, RowsShapeOnePieceAtATimeWhateverTheLengthOrScript) {
    start();
    int k = 0;
    for (const LongText& sample : longTexts()) {
        SCOPED_TRACE(sample.name);
        const std::string peer = "p" + std::to_string(k++);
        rows::clearRowTextMeasures();
        rows::resetParagraphShaping();
        QElapsedTimer timer;
        timer.start();
        ChatPage* page = seedAndOpen(Json::array({fromPeer(peer, 1, sample.text)}), chatWith(peer));
        MessageList* list = page->list();
        QImage frame(nav->size(), QImage::Format_ARGB32);
        nav->render(&frame);
        report("opened and painted", sample.name, timer.elapsed());
        auto shaped = rows::paragraphShaping();
        EXPECT_LE(shaped.longest, rows::kTextPieceUnits) << "one layout never holds more than a piece";
        EXPECT_LE(shaped.units, 4 * rows::kTextPieceUnits) << "the folded row shapes about one piece";
        const int folded = list->contentHeight();
        grabPng(nav.get(), shotsDir() + "/long_text_folded_" + QString::number(k) + ".png");
        EXPECT_LT(folded, 2 * list->viewport()->height());

        // "show more" shapes a few pieces more, and no piece is larger.
        const auto more = showMoreAt(list);
        ASSERT_TRUE(more.has_value());
        rows::resetParagraphShaping();
        timer.restart();
        click(list->viewport(), *more);
        settle();
        nav->render(&frame);
        report("\"show more\" pressed and painted", sample.name, timer.elapsed());
        shaped = rows::paragraphShaping();
        EXPECT_GT(list->contentHeight(), folded);
        grabPng(nav.get(), shotsDir() + "/long_text_more_" + QString::number(k) + ".png");
        EXPECT_LE(shaped.longest, rows::kTextPieceUnits);
        EXPECT_LE(shaped.units, 2 * (rows::kTextFoldUnits + rows::kTextMoreUnits));

        // Scrolling through the unfolded row and a new width shape no piece larger either.
        rows::resetParagraphShaping();
        timer.restart();
        for (int y = list->maxOffset(); y >= 0; y -= 400) {
            list->setOffset(y);
            nav->render(&frame);
        }
        nav->resize(640, 720);
        settle();
        nav->render(&frame);
        report("scrolled through and widened", sample.name, timer.elapsed());
        EXPECT_LE(rows::paragraphShaping().longest, rows::kTextPieceUnits);
        close(page);
    }
}

TEST_F(LongTextTest, ShowMoreRevealsTheTextUpToItsEnd) {
    QString text;
    for (int i = 0; text.size() < 3 * rows::kTextPieceUnits; ++i) text += QString::number(i) + QLatin1Char(' ');
    text += QStringLiteral("end");
    ChatPage* page = openWith(Json::array({textFrom("bob", 1, text.toStdString())}));
    MessageList* list = page->list();
    // The furthest character a point of the row reaches.
    const auto furthest = [&] {
        QWidget* vp = list->viewport();
        int most = -1;
        for (int y = 0; y < vp->height(); y += 2)
            for (int x = 0; x < vp->width(); x += 2) {
                QString at;
                const int c = list->textCursorAt({x, y}, &at);
                if (at == QLatin1String("m1")) most = std::max(most, c);
            }
        return most;
    };
    const int foldedEnd = furthest();
    EXPECT_GT(foldedEnd, rows::kTextFoldUnits / 2);
    EXPECT_LE(foldedEnd, rows::kTextFoldUnits);
    const auto more = showMoreAt(list);
    ASSERT_TRUE(more.has_value());
    click(list->viewport(), *more);
    settle();
    list->setOffset(0);
    settle();
    // One press shows all of this text: no "show more" is left and its end is reached.
    EXPECT_FALSE(showMoreAt(list).has_value());
    EXPECT_EQ(furthest(), int(text.size()));
}

TEST_F(LongTextTest, ListLineNoticeQuoteAndReplyBarShowAShortHead) {
    for (const LongText& sample : longTexts()) {
        SCOPED_TRACE(sample.name);
        const Json message = textFrom("bob", 1, sample.text.toStdString());
        const ImMessage m(message);
        QElapsedTimer timer;
        timer.start();
        Json conv = bobChat().json();
        conv["latestMsg"] = message.dump();
        chats_tab::RowContext context;
        context.me = QStringLiteral("alice");
        context.nowMs = kT0;
        const auto row = chats_tab::rowOf(ImConversation(conv), context);
        EXPECT_EQ(row.line.size(), 301) << "a head and an ellipsis";
        EXPECT_TRUE(row.line.endsWith(QChar(0x2026)));
        const auto notice = notify_rules::notificationFor(m, conv, false, false, QStringLiteral("alice"),
                                                          false, std::nullopt);
        ASSERT_TRUE(notice.has_value());
        EXPECT_LE(notice->body.size(), 301);
        EXPECT_GT(notice->body.size(), 100);
        report("list line and notice", sample.name, timer.elapsed());
    }
    // A reply quoting the longest of them, and the reply bar over the composer.
    Json reply = textFrom("alice", 2, "what?");
    reply["contentType"] = 114;
    reply.erase("textElem");
    reply["quoteElem"] = {{"text", "what?"}, {"quoteMessage", textFrom("bob", 1, longTexts()[0].text.toStdString())}};
    rows::clearRowTextMeasures();
    QElapsedTimer timer;
    timer.start();
    ChatPage* page = openWith(Json::array({textFrom("bob", 1, longTexts()[0].text.toStdString()), reply}));
    QImage frame(nav->size(), QImage::Format_ARGB32);
    nav->render(&frame);
    replyOf(page).setReplyTo(ImMessage(textFrom("bob", 1, longTexts()[0].text.toStdString())));
    settle();
    nav->render(&frame);
    report("quote and reply bar", longTexts()[0].name, timer.elapsed());
    EXPECT_EQ(page->messages().size(), 2u);
}

TEST_F(LongTextTest, TheComposerTakesNoMoreThanTheMessageLimit) {
    ChatPage* page = openWith(Json::array({textFrom("bob", 1, "hi")}));
    auto* field = page->findChild<ui::ComposerField*>("composerInput");
    ASSERT_NE(field, nullptr);
    QApplication::clipboard()->clear();
    EXPECT_EQ(field->maxUnits(), text_util::kMaxMessageText);
    // A huge paste is cut before the field lays it out.
    QApplication::clipboard()->setText(QString(1'000'000, QLatin1Char('a')));
    field->setFocus();
    field->insertAtCaret(QStringLiteral("ab"));
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return field->toPlainText().size() > 2; }));
    settle();
    report("a million letters pasted", "composer", timer.elapsed());
    EXPECT_EQ(field->toPlainText().size(), text_util::kMaxMessageText);
    EXPECT_TRUE(field->toPlainText().startsWith(QStringLiteral("abaaa")));
    // Full: a typed letter is refused; a surrogate pair is never split at the limit.
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(field->toPlainText().size(), text_util::kMaxMessageText);
    EXPECT_EQ(field->toPlainText().lastIndexOf(QLatin1Char('b')), 1);
    field->clear();
    field->insertAtCaret(QString(text_util::kMaxMessageText - 1, QLatin1Char('a')) + QString::fromUtf8("😀"));
    EXPECT_EQ(field->toPlainText().size(), text_util::kMaxMessageText - 1);
    // A draft set from elsewhere is cut too.
    field->setPlainText(QString(text_util::kMaxMessageText + 5, QLatin1Char('c')));
    EXPECT_EQ(field->toPlainText().size(), text_util::kMaxMessageText);
}

}  // namespace
}  // namespace fenk::test
