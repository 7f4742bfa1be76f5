#pragma once
// The viewer's arithmetic: the frame's size, zoom steps, swipes, the name a
// saved file is offered under.
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>

namespace fenk::ui::media_pages {

constexpr double kBarHeight = 48;
constexpr double kMaxZoom = 5;
constexpr double kSwipeDistance = 60;

// True for a text that starts with "http://" or "https://" (case-sensitive).
bool isWebUrl(const QString& text);

// The file name offered when saving source: its own last segment when that
// ends in a 1-5 letter or digit extension, else "fenk-<ms>.mp4|jpg".
QString mediaSaveName(const QString& source, bool isVideo, qint64 nowMs);

// The frame's size in a window: the media at its natural size or smaller,
// never below 420 x 280 unless 85 % of the window is smaller.
QSizeF mediaBoxSize(std::optional<QSizeF> natural, QSizeF window);

// The larger of the transform's two axis scales.
double largestScale(const QTransform& t);

// One zoom step by factor about centre; at 1x or below the identity.
QTransform zoomStep(const QTransform& current, double factor, QPointF centre);

// "125%": the largest axis scale as a rounded percentage.
QString zoomLabel(const QTransform& t);

// -1 (previous), 1 (next) or 0 for a finished horizontal drag of dx.
int swipeStep(double dx);

}  // namespace fenk::ui::media_pages
