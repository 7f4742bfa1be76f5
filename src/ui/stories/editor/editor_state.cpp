/*
 * Keeps the editor's rules apart from its widgets: how overlays are added, edited and dragged, how
 * a swipe steps the filter, what may be published and what the publish body holds. Functions given
 * the overlay list replace it in place and tell by their result, or by the drag's state, what
 * happened. A drag has to run begin, update, end, as update works from the overlay that begin
 * stored and removal over the bin waits for end. Added, dragged and wheeled overlays pass through
 * clamped().
 */
#include "ui/stories/editor/editor_state.h"

#include "feed/story_filters.h"
#include "media/media_rules.h"
#include "services/i18n.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace fenk::ui::stories::editor {

using fenk::stories::overlayCenter;
using fenk::stories::overlayFraction;

// An index outside the list gives an empty name instead of an invalid access.
QString EditorState::filterName() const {
    const auto& names = fenk::filters::filterNames();
    return filterIndex >= 0 && filterIndex < names.size() ? names[filterIndex] : QString();
}

StoryOverlay clamped(StoryOverlay o) {
    o.x = std::clamp(o.x, 0.0, 1.0);
    o.y = std::clamp(o.y, 0.0, 1.0);
    o.scale = std::clamp(o.scale, 0.2, 5.0);
    return o;
}

// The new overlay goes to the end of the list, which the canvas paints last and so on top. A full
// list is left as it was.
bool addOverlay(QList<StoryOverlay>& list, StoryOverlay o) {
    if (list.size() >= kMaxOverlays) return false;
    QList<StoryOverlay> next = list;
    next << clamped(std::move(o));
    list = std::move(next);
    return true;
}

StoryOverlay newText(const QString& text, const QString& color) {
    StoryOverlay o;
    o.kind = QStringLiteral("text");
    o.text = text;
    o.color = color;
    return o;
}

StoryOverlay newEmoji(const QString& emoji) {
    StoryOverlay o;
    o.kind = QStringLiteral("emoji");
    o.text = emoji;
    return o;
}

// The index is checked before the text, so a stale one changes nothing. Blank text deletes an
// existing overlay but never adds one: index 2 with blanks removes, no index with blanks does
// nothing, and no index with " hi " adds "hi". A replaced overlay keeps its place, size and turn.
TextOutcome applyText(QList<StoryOverlay>& list, std::optional<int> index, const QString& text, const QString& color) {
    const QString trimmed = text.trimmed();
    if (index && (*index < 0 || *index >= list.size())) return TextOutcome::unchanged;
    if (trimmed.isEmpty()) {
        if (!index) return TextOutcome::unchanged;
        QList<StoryOverlay> next = list;
        next.removeAt(*index);
        list = std::move(next);
        return TextOutcome::removed;
    }
    if (index) {
        QList<StoryOverlay> next = list;
        next[*index].text = trimmed;
        next[*index].color = color;
        list = std::move(next);
        return TextOutcome::replaced;
    }
    return addOverlay(list, newText(trimmed, color)) ? TextOutcome::added : TextOutcome::tooMany;
}

// Both sizes share the same bottom edge and centre line. In a canvas 400 wide, a side of 60 starts
// at x = 170.
QRectF binRect(QSizeF canvas, bool hot) {
    const double side = hot ? kBinSizeHot : kBinSize;
    return {canvas.width() / 2 - side / 2, canvas.height() - kBinGap - side, side, side};
}

bool overBin(const QRectF& bin, QPointF focal) {
    return bin.adjusted(-kBinSlack, -kBinSlack, kBinSlack, kBinSlack).contains(focal);
}

void OverlayDrag::begin(const QList<StoryOverlay>& list, int index, QPointF focal) {
    if (index < 0 || index >= list.size()) return;
    index_ = index;
    start_ = focal;
    startOverlay_ = list[index];
    overBin_ = false;
}

// Reckoned from the overlay at the start, not from the last update, so factors do not pile up and
// an overlay stopped at the edge rejoins the pointer when it comes back. From scale 2, a factor of
// 1.5 gives 3 and a following 1.2 gives 2.4. focal, box and bin must share one coordinate system.
void OverlayDrag::update(QList<StoryOverlay>& list, QPointF focal, double scale, double rotation, QSizeF box,
                         std::optional<QRectF> bin) {
    if (index_ < 0 || index_ >= list.size()) return;
    const QPointF centre = overlayCenter(startOverlay_, box) + (focal - start_);
    const QPointF f = overlayFraction(centre, box);
    StoryOverlay o = startOverlay_;
    o.x = f.x();
    o.y = f.y();
    o.scale = startOverlay_.scale * scale;
    o.rot = startOverlay_.rot + rotation;
    QList<StoryOverlay> next = list;
    next[index_] = clamped(o);
    list = std::move(next);
    // Qualified, since the member overBin() hides the free function of that name.
    overBin_ = bin && editor::overBin(*bin, focal);
}

bool OverlayDrag::end(QList<StoryOverlay>& list) {
    // The last update decides, so dragging out of the bin again keeps the overlay.
    const bool remove = overBin_ && index_ >= 0 && index_ < list.size();
    if (remove) {
        QList<StoryOverlay> next = list;
        next.removeAt(index_);
        list = std::move(next);
    }
    index_ = -1;
    overBin_ = false;
    startOverlay_ = {};
    return remove;
}

// One step per call, however large dy is. Growing and shrinking undo each other, 1 to 1.1 and
// back, except at the limits: 5 stays 5 on growing, and shrinking then gives about 4.55.
StoryOverlay wheeled(StoryOverlay o, double dy, bool shift) {
    // dy follows Qt's angleDelta: positive is a scroll up.
    const bool down = dy <= 0;
    if (shift)
        o.rot += down ? 0.1 : -0.1;
    else
        o.scale = down ? o.scale / 1.1 : o.scale * 1.1;
    return clamped(o);
}

// A leftward swipe has a negative velocity and goes to the next filter. The ends do not wrap
// round.
int swipedFilter(int index, double velocity) {
    const int last = int(fenk::filters::filterNames().size()) - 1;
    if (velocity <= -kSwipeSpeed) return std::clamp(index + 1, 0, last);
    if (velocity >= kSwipeSpeed) return std::clamp(index - 1, 0, last);
    return index;
}

QString audienceLabel(const StoryVisibility& v) {
    if (v.mode == QLatin1String("include") || v.mode == QLatin1String("exclude"))
        return i18n::t(QStringLiteral("story.who.") + v.mode + QStringLiteral("N"), {{"n", v.users.size()}});
    // A mode other than the three named ones is labelled as public.
    const QString which = v.mode == QLatin1String("square") ? QStringLiteral("story.who.square")
                                                            : QStringLiteral("story.who.public");
    return i18n::t(QStringLiteral("story.who.title")) + QStringLiteral(" · ") + i18n::t(which);
}

std::optional<QString> publishRefusal(bool video, qint64 bytes, qint64 durationMs) {
    if (video) {
        if (bytes > kMaxVideoBytes) return i18n::t(QStringLiteral("story.videoTooBig"), {{"n", 100}});
        // Whole seconds are compared, so 60,999 ms counts as 60.
        if (durationMs / 1000 > kMaxVideoSeconds) return i18n::t(QStringLiteral("story.videoTooLong"), {{"n", 60}});
        return std::nullopt;
    }
    return media::checkSize(QStringLiteral("image"), bytes);
}

Json publishBody(const EditorState& state, bool video, const QString& url, const QString& thumb, qint64 seconds) {
    fenk::stories::StoryMedia m;
    m.type = video ? QStringLiteral("video") : QStringLiteral("img");
    m.url = url;
    m.thumb = thumb;
    m.w = state.mediaSize ? qint64(std::lround(state.mediaSize->width())) : 0;
    m.h = state.mediaSize ? qint64(std::lround(state.mediaSize->height())) : 0;
    m.dur = video ? seconds : 0;
    Json overlays = Json::array();
    for (const auto& o : state.overlays) overlays.push_back(o.toJson());
    Json body = Json::object();
    body["media"] = m.toJson();
    body["filter"] = state.filterName().toStdString();
    body["overlays"] = std::move(overlays);
    body["visibility"] = state.audience.toJson();
    if (state.music) body["music"] = state.music->toJson();
    return body;
}

// How many pixels to render per unit of the box when flattening, with the longer side held to
// kMaxFlatSide. Media 1200 wide within that limit gives 3 for a box of 400; 300 wide would give
// 0.75 and is raised to 1.
double flattenRatio(QSizeF media, double boxWidth) {
    if (boxWidth <= 0) return 1;
    const double longer = std::max(media.width(), media.height());
    const double fit = longer > 0 ? std::min(1.0, kMaxFlatSide / longer) : 1.0;
    return std::clamp(media.width() * fit / boxWidth, 1.0, 8.0);
}

QString videoMime(const QString& path) {
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? path.mid(dot + 1).toLower() : QString();
    // The extension serves as the subtype except for mov: "clip.MOV" gives video/quicktime,
    // "clip.mp4" video/mp4.
    return QStringLiteral("video/") + (ext == QLatin1String("mov") ? QStringLiteral("quicktime") : ext);
}

const QStringList& stickers() {
    static const QStringList list = QString::fromUtf8(
        "😀 😂 🥰 😍 😎 🤩 😜 🥳 😭 😡 😱 🤔 👍 👏 🙏 💪 ✌️ 👌 ❤️ 💔 💯 🔥 ✨ ⭐ 🎉 🎂 🎁 🌹 🌸 🌈 ☀️ 🌙 ⚡ ❄️ ☕ 🍺 🍕 "
        "🍰 🐶 🐱 🐼 🦄 ⚽ 🏀 🎵 📷 ✈️ 🏖️").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return list;
}

const QStringList& textColors() {
    static const QStringList list = {"#FFFFFF", "#000000", "#FF3B30", "#FF9500",
                                     "#FFCC00", "#34C759", "#007AFF", "#AF52DE"};
    return list;
}

}  // namespace fenk::ui::stories::editor
