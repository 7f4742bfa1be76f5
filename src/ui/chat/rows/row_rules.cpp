/*
 * Decides how a message is shown, without painting: which kind of row it gets, and the sizes,
 * colours, corners, wave bars and link positions that follow from its data. The functions keep no
 * state besides constant tables and one compiled expression, so equal input gives equal output.
 * Two of them classify messages by testing kinds in a fixed order where the first match wins, and
 * text is what remains when none fits.
 */
#include "ui/chat/rows/row_rules.h"

#include "api/records/bot_payload.h"
#include "im/kinds/burn_rules.h"
#include "util/json_read.h"
#include "im/kinds/kind_hooks.h"
#include "im/kinds/live_tips.h"
#include "im/kinds/pins.h"
#include "im/kinds/rich.h"
#include "services/stickers.h"
#include "imsdk/im_types.h"

#include <algorithm>
#include <array>

namespace fenk::ui::chat::rows {

// Seven tenths of the usable width, kept within 220..560. A wide layout gives up 360 first: a
// window of 1000 leaves 640 and yields 448, while one of 300 in the narrow layout would yield 210
// and is raised to 220.
int bubbleMax(int windowWidth, bool wideLayout) {
    const double usable = windowWidth - (wideLayout ? 360 : 0);
    return std::clamp(int(usable * 0.7), 220, 560);
}

// The two marks add up: edited and pinned gives 108 + 14 = 122. The 14 equals the pin's icon and
// gap in MetaLine.
int tailGap(bool edited, bool pinned) {
    return (edited ? 108 : 64) + (pinned ? 14 : 0);
}

// The sum of the UTF-16 units modulo 7, so a user keeps one colour across runs. "ab" gives 97 + 98
// = 195 and index 6; an empty id gives 0. The 7 must equal the number of colours in nameColor's
// palette.
int nameColorIndex(const QString& userID) {
    quint64 sum = 0;
    for (QChar c : userID) sum += c.unicode();
    return int(sum % 7);
}

QColor nameColor(const QString& userID) {
    static const std::array<QRgb, 7> palette = {0xFFD04B52, 0xFFD9822B, 0xFF8E62D6, 0xFF3F9D3A,
                                                0xFF2B9AA6, 0xFF2E7EC2, 0xFFC94F8C};
    return QColor::fromRgba(palette[size_t(nameColorIndex(userID))]);
}

// Own bubbles vary the second and third corner, others the first and fourth. Such a corner is 20
// at the first or last bubble of a run and 6 where the run goes on.
Corners cornersOf(bool own, bool first, bool last) {
    const int big = 20, small = 6;
    if (own) return {big, first ? big : small, last ? big : small, big};
    return {first ? big : small, big, big, last ? big : small};
}

namespace {

bool customOfType(const kinds::Msg& m, const char* marker, std::initializer_list<const char*> types) {
    for (const char* type : types)
        if (kinds::customPayload(m, marker, type)) return true;
    return false;
}

bool hasGroupCallRecord(const kinds::Msg& m) {
    if (kinds::contentType(m) != 110) return false;
    const std::string data = kinds::customData(m);
    // A cheap text search spares most custom messages the work of payloadObject. The word may also
    // occur inside some text, so the key is checked afterwards and must hold an object.
    if (data.find("gcall") == std::string::npos) return false;
    const auto payload = kinds::payloadObject(data);
    return payload && payload->contains("gcall") && (*payload)["gcall"].is_object();
}

}  // namespace

// The order matters. Stickers are type 101 and would otherwise end as text, and view-once messages
// are pictures or videos that the switch would show openly. A custom message (110) that matches
// none of the tests becomes text.
ContentKind contentKindOf(const imsdk::ImMessage& message) {
    const kinds::Msg& m = message.json();
    const int type = message.contentType();
    if (type == 101 && stickers::stickerOf(m)) return ContentKind::sticker;
    const bool once = burn::isOnce(m) && (type == 102 || type == 104);
    if (once) return ContentKind::viewOnce;
    switch (type) {
    case 102: return ContentKind::picture;
    case 104: return ContentKind::video;
    case 103: return ContentKind::voice;
    case 105: return ContentKind::file;
    case 108: return ContentKind::card;
    case 109: return ContentKind::location;
    default: break;
    }
    if (type == 110) {
        if (hasGroupCallRecord(m)) return ContentKind::groupCall;
        if (bot::botPayloadOf(m)) return ContentKind::bot;
        if (customOfType(m, "fenk.call", {"fenk.call"})) return ContentKind::callRecord;
        if (customOfType(m, "story", {"storyreply", "storyshare"})) return ContentKind::storyReply;
        if (customOfType(m, "notecard", {"notecard"})) return ContentKind::noteCard;
        if (rich::parseArticle(m)) return ContentKind::article;
    }
    return ContentKind::text;
}

const char* contentKindName(ContentKind kind) {
    // Indexed by the enum's value, so the names must stay in the order of ContentKind, and a new
    // kind needs its name at the same place.
    static const char* const names[] = {"sticker", "viewOnce", "picture",   "video",      "voice",
                                        "file",    "card",     "location",  "groupCall",  "bot",
                                        "callRecord", "storyReply", "noteCard", "article", "text"};
    return names[int(kind)];
}

ServiceKind serviceKindOf(const imsdk::ImMessage& message, bool asChannel, bool mine) {
    const kinds::Msg& m = message.json();
    if (pins::pinTipOf(m)) return ServiceKind::pinTip;
    if (kinds::hookIsCoupleTip(m) || customOfType(m, "fenk.couple", {"fenk.couple"}))
        return ServiceKind::coupleTip;
    if (live::liveTipOf(m)) return ServiceKind::liveTip;
    if (customOfType(m, "fenk.note", {"fenk.note"})) {
        const auto p = kinds::customPayload(m, "fenk.note", "fenk.note");
        // Other operations, or a mention without a note, are not settled here and go on to the
        // tests below.
        if (p && kinds::str(*p, "op") == "mention" && !kinds::str(*p, "note").isEmpty())
            return ServiceKind::noteMention;
    }
    if (message.contentType() == 2101 && asChannel && !mine) return ServiceKind::channelPostRevoked;
    return ServiceKind::text;
}

// Unknown sizes count as square. The limits keep extreme pictures usable: 4000 by 1000 is 4.0 and
// becomes 2.2, and 1000 by 3000 becomes 0.5.
double pictureAspect(qint64 width, qint64 height) {
    if (width <= 0 || height <= 0) return 1.0;
    return std::clamp(double(width) / double(height), 0.5, 2.2);
}

double videoAspect(qint64 width, qint64 height) {
    if (width <= 0 || height <= 0) return 16.0 / 9.0;
    return std::clamp(double(width) / double(height), 0.5, 2.0);
}

// Three pixels per second on top of 60: 10 seconds give 90, and from 30 seconds on it stays at
// 150.
int waveWidth(qint64 seconds) {
    return int(std::clamp<qint64>(60 + 3 * std::max<qint64>(seconds, 0), 60, 150));
}

quint32 waveSeed(const QString& clientMsgID) {
    // FNV-1a over the UTF-16 units: stable across runs, unlike qHash.
    quint32 h = 2166136261u;
    for (QChar c : clientMsgID) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

// A small number generator started from the seed, so a message shows the same wave at every
// repaint. Bars stand 4.5 apart, 13 of them in a width of 60. Seed 0 gives state 12345 and r = 45;
// at height 20 that bar is 3 + 0.45 * 17 = 10.65 high and its top lies at 9.35.
QList<WaveBar> waveBars(quint32 seed, double width, double height) {
    QList<WaveBar> bars;
    quint32 state = seed;
    for (double x = 1.5; x < width; x += 4.5) {
        state = quint32((quint64(state) * 1103515245u + 12345u) & 0xFFFFFFFFu) & 0x7FFFFFFFu;
        const double r = state % 100;
        bars.append({x, height - (3 + (r / 100.0) * (height - 3))});
    }
    return bars;
}

// A download counts as busy for as long as it has a value, an upload only below 100 percent. The
// download's fraction wins when both are present, and a fraction of exactly 0 makes the ring spin.
FileRing fileRing(std::optional<double> download, std::optional<int> upload) {
    FileRing ring;
    ring.busy = download.has_value() || (upload && *upload < 100);
    if (!ring.busy) return ring;
    ring.fraction = download ? *download : *upload / 100.0;
    ring.indeterminate = ring.fraction == 0;
    return ring;
}

// An empty key means there is nothing to tell the user; results not listed here count as a failed
// opening.
QString openResultKey(const QString& result) {
    if (result == "ok") return {};
    if (result == "revealed") return QStringLiteral("app.chat.bubble.fileRevealed");
    if (result == "no_app") return QStringLiteral("app.chat.bubble.noApp");
    return QStringLiteral("app.chat.bubble.openFailed");
}

// The two excluded ranges hold CJK punctuation and full-width forms, so a link followed directly
// by a full-width stop ends before it. ASCII punctuation stays part of the link.
const QRegularExpression& messageUrlRe() {
    static const QRegularExpression re(
        QStringLiteral("https?://[^\\s<>\"\\x{3000}-\\x{303F}\\x{FF00}-\\x{FFEF}]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Positions and lengths count UTF-16 units, as QString does; the spans come in text order and do
// not overlap.
QList<LinkSpan> linkSpans(const QString& text) {
    QList<LinkSpan> spans;
    auto it = messageUrlRe().globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        spans.append({int(match.capturedStart()), int(match.capturedLength()), match.captured()});
    }
    return spans;
}

}  // namespace fenk::ui::chat::rows
