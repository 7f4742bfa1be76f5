// Event framing: the same events however the stream is cut into chunks.
#include "notes/live/sse_parser.h"

#include <gtest/gtest.h>

using namespace fenk::notes;

namespace {

// Feeds chunks to a fresh SseParser in order and checks the events that come out. The state under
// test is what the parser holds between add calls: an unfinished line and the data lines gathered
// so far. A table fixes the framing rules, and one long stream cut in many ways must then give the
// same list as when fed whole.
QStringList feed(const QStringList& chunks) {
    SseParser parser;
    QStringList out;
    for (const QString& c : chunks) out += parser.add(c);
    return out;
}

}  // namespace

TEST(SseParser, Framing) {
    struct Case {
        const char* name;
        QStringList chunks;
        QStringList events;
    };
    const Case cases[] = {
        {"data line without its blank line waits", {"data: {\"type\":\"bye\"}\n"}, {}},
        {"blank line in the next chunk ends it", {"data: {\"type\":\"bye\"}\n", "\n"}, {"{\"type\":\"bye\"}"}},
        {"one leading space dropped", {"data: a\n\ndata:a\n\ndata:  a\n\n"}, {"a", "a", " a"}},
        {"two data lines joined", {"data: a\ndata: b\n\n"}, {"a\nb"}},
        {"CRLF like LF; other fields ignored", {"event: x\r\nid: 3\r\n: keep\r\nretry: 5\r\ndata: a\r\n\r\n"}, {"a"}},
        {"blank lines without data emit nothing", {"\n\n: c\n\n"}, {}},
        {"two blank lines after one event", {"data: a\n\n\n"}, {"a"}},
        {"line split over chunks", {"da", "ta: he", "llo\n", "\n"}, {"hello"}},
        {"a carriage return alone ends no line", {"data: a\rb\n\n"}, {"a\rb"}},
        {"CR and LF in separate chunks", {"data: a\r", "\n\r", "\n"}, {"a"}},
        {"empty data value", {"data:\n\n"}, {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(feed(c.chunks), c.events) << c.name;
}

TEST(SseParser, SameOutputSplitAtEveryPosition) {
    // Three events come out: the hello object, the two joined op lines and x; tail has no blank
    // line after it and stays inside the parser. The emoji takes two UTF-16 units, so one of the
    // cuts falls between its surrogates.
    const QString stream = QString::fromUtf8(
        ": hi\n\ndata: {\"type\":\"hello\",\"v\":3}\r\n\r\nevent: op\ndata: {\"a\":\r\ndata: \"中😀\"}\n\n"
        "id: 9\ndata:x\n\ndata: tail");
    const QStringList whole = feed({stream});
    ASSERT_EQ(whole.size(), 3);
    // The end positions count too: a cut at 0 or at the full size makes one of the chunks empty.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut)
        EXPECT_EQ(feed({stream.left(cut), stream.mid(cut)}), whole) << "cut at " << cut;
    for (qsizetype a = 0; a <= stream.size(); a += 3)
        for (qsizetype b = a; b <= stream.size(); b += 5)
            EXPECT_EQ(feed({stream.left(a), stream.mid(a, b - a), stream.mid(b)}), whole) << a << "," << b;
    QStringList single;
    for (QChar c : stream) single.append(QString(c));
    EXPECT_EQ(feed(single), whole);
}

TEST(SseParser, OverlongLineDropsOnlyItsEvent) {
    SseParser parser;
    // Each piece is just over a quarter of the limit, so no single chunk is too long. The line
    // passes the limit at the fourth piece, and the fifth arrives while it is already overlong.
    const QString huge(SseParser::kMaxLineChars / 4 + 1, QLatin1Char('x'));
    QStringList out = parser.add(QStringLiteral("data: "));
    for (int i = 0; i < 5; ++i) out += parser.add(huge);
    out += parser.add(QStringLiteral("\n\ndata: next\n\n"));
    EXPECT_EQ(out, QStringList{QStringLiteral("next")});
}
