#pragma once
// Small rules of the short-video pages: which posts show, each post's video
// and cover address, how the video is fitted, and the blurred backdrop
// behind a video that does not fill its page.
#include "im/moments/moment_records.h"

#include <QImage>
#include <QList>
#include <QSize>

#include <optional>

namespace fenk::ui::videos {

using fenk::moments::MomentMedia;
using fenk::moments::MomentPost;

// The posts that have a video item, in order.
QList<MomentPost> shownPosts(const QList<MomentPost>& posts);
// The post's first video item (none without one).
std::optional<MomentMedia> firstVideo(const MomentPost& post);
// That item's address after the media address check; none when refused.
std::optional<QString> videoUrlOf(const MomentPost& post);
// That item's cover address as stored (may be empty).
QString coverOf(const MomentPost& post);
// A portrait video fills its page (cropped); any other is shown whole. The
// player's real size counts once it knows one, else the item's stored size.
Qt::AspectRatioMode fitOf(QSize stored, std::optional<QSize> natural);

// The backdrop picture: the cover (decoded small) blurred so it can be drawn
// enlarged behind the video. A null picture stays null.
QImage blurredBackdrop(const QImage& small);

}  // namespace fenk::ui::videos
