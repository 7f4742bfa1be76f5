#pragma once
// What the story editor holds while a story is made, and the rules its
// gestures and checks follow: at most 20 overlays, each change a new list,
// overlay centres kept on the medium and scales within 0.2..5, the bin under
// the canvas, filter swipes, the audience label, the publish limits and the
// body sent with a new story, and the size a flattened picture is made at.
#include "feed/feed_records.h"
#include "feed/story_records.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace fenk::ui::stories::editor {

using fenk::stories::StoryOverlay;
using fenk::stories::StoryVisibility;

constexpr int kMaxOverlays = 20;
constexpr qint64 kMaxVideoBytes = 104'857'600;  // 100 MiB
constexpr qint64 kMaxVideoSeconds = 60;
constexpr int kMaxFlatSide = 2560;
constexpr double kSwipeSpeed = 200;  // logical px per second
constexpr double kBinSize = 52, kBinSizeHot = 64, kBinGap = 12, kBinSlack = 16;

struct EditorState {
    QList<StoryOverlay> overlays{};
    int filterIndex = 0;
    std::optional<QSizeF> mediaSize{};
    StoryVisibility audience{};
    std::optional<fenk::feed::NoteMusic> music{};
    bool busy = false;

    // Overlays or a filter (music and audience do not count).
    bool edited() const { return !overlays.isEmpty() || filterIndex != 0; }
    QString filterName() const;
};

// x and y clamped to 0..1, the scale to 0.2..5.
StoryOverlay clamped(StoryOverlay o);

// A new overlay at the centre, on top; false (list unchanged) when full.
bool addOverlay(QList<StoryOverlay>& list, StoryOverlay o);
StoryOverlay newText(const QString& text, const QString& color);
StoryOverlay newEmoji(const QString& emoji);

enum class TextOutcome { unchanged, added, replaced, removed, tooMany };
// The text dialog's answer for a new overlay (index none) or an existing one.
TextOutcome applyText(QList<StoryOverlay>& list, std::optional<int> index, const QString& text, const QString& color);

// The bin's resting (or hot) rectangle in a canvas of that size.
QRectF binRect(QSizeF canvas, bool hot);
// Over the bin: inside its rectangle grown by 16 px on every side.
bool overBin(const QRectF& bin, QPointF focal);

// One move, pinch or turn of an overlay from its start to now.
class OverlayDrag {
public:
    bool active() const { return index_ >= 0; }
    int index() const { return index_; }
    bool overBin() const { return overBin_; }
    void begin(const QList<StoryOverlay>& list, int index, QPointF focal);
    // focal in the box's coordinates; scale and rotation of the gesture since
    // it began; bin in the same coordinates (none: not on screen).
    void update(QList<StoryOverlay>& list, QPointF focal, double scale, double rotation, QSizeF box,
                std::optional<QRectF> bin);
    // Removes the overlay when released over the bin; true when it did.
    bool end(QList<StoryOverlay>& list);

private:
    int index_ = -1;
    QPointF start_{};
    StoryOverlay startOverlay_{};
    bool overBin_ = false;
};

// The wheel over an overlay: with Shift a turn of 0.1 rad (down or no
// vertical move: +), without it the scale divided (down) or multiplied (up) by 1.1.
StoryOverlay wheeled(StoryOverlay o, double dy, bool shift);
// The filter after a horizontal swipe ending at velocity (px/s, negative: left).
int swipedFilter(int index, double velocity);

// "story.who.includeN"/"excludeN" with n, else "story.who.title · <square|public>".
QString audienceLabel(const StoryVisibility& v);

// The toast text when the picked file may not be published, none when it may.
// durationMs only counts for a video (whole seconds are compared).
std::optional<QString> publishRefusal(bool video, qint64 bytes, qint64 durationMs);
// The POST "/stories" body from the state as it is now.
Json publishBody(const EditorState& state, bool video, const QString& url, const QString& thumb, qint64 seconds);

// The flattened picture's pixel ratio over a box F logical px wide showing a
// medium of that size: the medium's own width with its longer side at most
// 2560 px, clamped to 1..8.
double flattenRatio(QSizeF media, double boxWidth);
// "video/quicktime" for .mov, else "video/" + the extension in lower case.
QString videoMime(const QString& path);

// The 48 emoji of the sticker sheet, in order.
const QStringList& stickers();
// The eight text colours, in order.
const QStringList& textColors();

}  // namespace fenk::ui::stories::editor
