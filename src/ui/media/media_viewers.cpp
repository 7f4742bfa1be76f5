/*
 * Builds the picture and video views inside a MediaFrame and opens them over the current screen.
 * The frame's MediaArea gets two callbacks, one for the content's size and one for painting it;
 * the loader or the controls make the area repaint when something changes. Painting also drives
 * the picture's decoding, since a paint tells the loader how wide the picture is shown.
 * openImage() and openVideo() start the modal scene and do not wait for it to close.
 */
#include "ui/media/media_viewers.h"

#include <QPainter>

#include <cmath>

#include "im/session/im_async.h"
#include "ui/media/media_area.h"
#include "ui/media/media_frame.h"
#include "ui/media/media_icons.h"
#include "ui/media/picture_loader.h"
#include "ui/media/video_controls.h"
#include "ui/media/viewer_route.h"
#include "ui/media/viewer_rules.h"

namespace fenk::ui::media_pages {

void paintViewerSpinner(QPainter& p, const QPointF& centre, double radius) {
    p.save();
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree: this runs from twelve o'clock 270 degrees
    // clockwise and leaves the upper left quarter open.
    p.drawArc(QRectF(centre - QPointF(radius, radius), QSizeF(radius * 2, radius * 2)), 90 * 16, -270 * 16);
    p.restore();
}

MediaFrame* makeImageViewer(ImageViewerArgs args) {
    std::optional<QString> saveSource;
    if (args.allowSave) saveSource = args.localPath ? args.localPath : args.url;
    auto* frame = new MediaFrame({.isVideo = false, .size = args.size, .saveSource = saveSource, .nav = args.nav});
    MediaArea* area = frame->area();
    if (!args.localPath && !args.url) return frame;  // an empty view
    auto* picture = new PictureLoader(args.localPath, args.url, frame);
    QObject::connect(picture, &PictureLoader::changed, area, qOverload<>(&QWidget::update));
    const std::optional<QSizeF> given = args.size;
    // The caller's size stands in until the loader has measured the file, so the area can be laid
    // out while the picture is still loading.
    area->contentSize = [picture, given] {
        if (!picture->naturalSize().isEmpty()) return QSizeF(picture->naturalSize());
        return given.value_or(QSizeF());
    };
    area->paintContent = [picture, area](QPainter& p, const QRectF& box) {
        switch (picture->state()) {
        case PictureLoader::State::loading:
            paintViewerSpinner(p, box.center(), 16);
            break;
        case PictureLoader::State::failed:
            paintMediaIcon(p, MediaIcon::brokenPicture, QRectF(box.center() - QPointF(32, 32), QSizeF(64, 64)),
                           QColor(255, 255, 255, 97));
            break;
        case PictureLoader::State::ready:
            p.drawImage(box, picture->image());
            break;
        }
        // Runs in every state, so the paint that shows the spinner already names the first width.
        // A box 600 wide at a pixel ratio of 1.5 asks for 900; want() ignores widths no larger
        // than an earlier one, so plain repaints start no new decode.
        const bool zoomed = largestScale(area->transform()) > 1.001;
        picture->want(zoomed ? PictureLoader::kFullWidth : int(std::ceil(box.width() * area->devicePixelRatioF())));
    };
    return frame;
}

MediaFrame* makeVideoViewer(VideoViewerArgs args) {
    auto* controls = new VideoControls(args.source);
    auto* frame = new MediaFrame({.isVideo = true,
                                  .size = args.size,
                                  .saveSource = args.allowSave ? std::optional(args.source) : std::nullopt,
                                  .footer = controls->footer(),
                                  .onTap = [controls] { controls->toggle(); },
                                  .nav = args.nav});
    // The frame needs the footer and the tap handler when it is built, so the controls exist first
    // and get their owner only here; from then on they are deleted with the frame.
    controls->setParent(frame);
    controls->attach(frame->area());
    return frame;
}

QCoro::Task<> showMediaViewer(const QWidget* context, QWidget* viewer) {
    // An alpha of 138 out of 255 gives the 54 %.
    return showViewerScene(context, viewer, QColor(0, 0, 0, 138));
}

void openImage(const QWidget* context, std::optional<QString> localPath, std::optional<QString> url) {
    im_async::spawn(showMediaViewer(context, makeImageViewer({.url = std::move(url), .localPath = std::move(localPath)})));
}

void openVideo(const QWidget* context, QString source) {
    im_async::spawn(showMediaViewer(context, makeVideoViewer({.source = std::move(source)})));
}

}  // namespace fenk::ui::media_pages
