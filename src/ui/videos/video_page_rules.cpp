/*
 * Decides which posts the short-video pages show and which address, cover and fit a video gets,
 * and makes the blurred picture behind it. The address and cover lookups both go through
 * firstVideo, so they speak of the same media item. blurredBackdrop shrinks the cover, then runs
 * boxPass over it along rows and columns in turn.
 */
#include "ui/videos/video_page_rules.h"

#include "media/media_rules.h"

#include <algorithm>
#include <vector>

namespace fenk::ui::videos {

QList<MomentPost> shownPosts(const QList<MomentPost>& posts) {
    QList<MomentPost> out;
    for (const auto& p : posts)
        if (firstVideo(p)) out << p;
    return out;
}

std::optional<MomentMedia> firstVideo(const MomentPost& post) {
    for (const auto& m : post.media)
        if (m.isVideo()) return m;
    return std::nullopt;
}

std::optional<QString> videoUrlOf(const MomentPost& post) {
    const auto item = firstVideo(post);
    // A post kept by shownPosts can still yield no address here, so callers must handle none.
    return item ? media::safeMediaUrl(item->url) : std::nullopt;
}

QString coverOf(const MomentPost& post) {
    const auto item = firstVideo(post);
    return item ? item->thumb : QString();
}

Qt::AspectRatioMode fitOf(QSize stored, std::optional<QSize> natural) {
    // A natural size with an empty side is ignored. Stored 720x1280 fills the page, but once the
    // player reports 1280x720 the video is shown whole, as are square and unknown sizes.
    const QSize s = natural && !natural->isEmpty() ? *natural : stored;
    return s.width() > 0 && s.width() < s.height() ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
}

namespace {

// One box-blur pass along rows (horizontal) or columns, edges clamped.
void boxPass(QImage& img, int radius, bool horizontal) {
    const int w = img.width(), h = img.height();
    const int lines = horizontal ? h : w, len = horizontal ? w : h;
    std::vector<QRgb> src(std::size_t(len), 0);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> QRgb& {
            return reinterpret_cast<QRgb*>(img.scanLine(horizontal ? line : i))[horizontal ? i : line];
        };
        // The averages are written back into the same line, so they must be taken from a copy;
        // otherwise blurred pixels would feed into their neighbours.
        for (int i = 0; i < len; ++i) src[std::size_t(i)] = at(i);
        for (int i = 0; i < len; ++i) {
            int r = 0, g = 0, b = 0;
            for (int k = -radius; k <= radius; ++k) {
                // At i = 0 with radius 3 the first pixel counts four times and the next three
                // once, so the divisor stays 7.
                const QRgb c = src[std::size_t(std::clamp(i + k, 0, len - 1))];
                r += qRed(c);
                g += qGreen(c);
                b += qBlue(c);
            }
            const int n = 2 * radius + 1;
            at(i) = qRgb(r / n, g / n, b / n);
        }
    }
}

}  // namespace

QImage blurredBackdrop(const QImage& small) {
    if (small.isNull()) return {};
    QImage img = small.width() > 48 ? small.scaledToWidth(48, Qt::SmoothTransformation) : small;
    // boxPass reads pixels as 32-bit QRgb values, so the format must be set before it runs.
    img = img.convertToFormat(QImage::Format_RGB32);
    // Three box passes approach a Gaussian; at 48 px wide a radius of 3
    // matches a wide blur once the picture is enlarged to the page.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(img, 3, true);
        boxPass(img, 3, false);
    }
    return img;
}

}  // namespace fenk::ui::videos
