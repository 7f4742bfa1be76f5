#pragma once
// The measured rules of message rows: widths, corners, colours of names, which
// view shows a message, aspect ratios and the voice waveform. Pure functions,
// so the rows and their tests share one source.
#include <QColor>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat::rows {

// Widest bubble for a window: less the sidebar in the wide layout, 70 %, 220..560.
int bubbleMax(int windowWidth, bool wideLayout);
// Room kept after the last text line for the time and ticks.
int tailGap(bool edited, bool pinned);
// A sender's name colour: the sum of the id's UTF-16 units picks one of seven.
int nameColorIndex(const QString& userID);
QColor nameColor(const QString& userID);

struct Corners {
    int topLeft, topRight, bottomRight, bottomLeft;
    bool operator==(const Corners&) const = default;
};
// Round corners, tighter on the sender's side inside a run; no tail.
Corners cornersOf(bool own, bool first, bool last);

// The view that draws a message's content; the first match in this order wins.
enum class ContentKind {
    sticker, viewOnce, picture, video, voice, file, card, location,
    groupCall, bot, callRecord, storyReply, noteCard, article, text
};
ContentKind contentKindOf(const imsdk::ImMessage& m);
const char* contentKindName(ContentKind kind);

// The service line kinds, first match wins.
enum class ServiceKind { pinTip, coupleTip, liveTip, noteMention, channelPostRevoked, text };
ServiceKind serviceKindOf(const imsdk::ImMessage& m, bool asChannel, bool mine);

// Width over height of a picture (0.5..2.2, square when unknown) and of a
// video snapshot (0.5..2.0, 16:9 when unknown).
double pictureAspect(qint64 width, qint64 height);
double videoAspect(qint64 width, qint64 height);
constexpr int kMediaWidth = 250;

// The voice waveform: width for a duration, a stable seed per message, and
// the bars (x, top y) for a box.
int waveWidth(qint64 seconds);
quint32 waveSeed(const QString& clientMsgID);
struct WaveBar {
    double x, top;
};
QList<WaveBar> waveBars(quint32 seed, double width, double height);

// A file bubble's ring: busy while downloading or uploading below 100 %.
struct FileRing {
    bool busy = false;
    bool indeterminate = false;
    double fraction = 0;
};
FileRing fileRing(std::optional<double> download, std::optional<int> upload);
// The toast key for what opening a file answered; "" when nothing is said.
QString openResultKey(const QString& result);

// Web links in message text: http(s)://, ended by white space, <, >, a double
// quote, CJK punctuation (U+3000..U+303F) or full-width forms (U+FF00..U+FFEF).
const QRegularExpression& messageUrlRe();
struct LinkSpan {
    int start, length;
    QString url;
};
QList<LinkSpan> linkSpans(const QString& text);

}  // namespace fenk::ui::chat::rows
