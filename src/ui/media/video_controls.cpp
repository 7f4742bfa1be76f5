/*
 * Plays one video and keeps its footer and its picture in step with the player. The constructor
 * builds the hidden footer and starts the player asynchronously; success shows the footer and
 * begins playback, failure leaves a text in error_. Player changes and clicks both end in
 * refresh(), which updates the footer and asks the attached area to repaint. Until initialised_ is
 * set, toggle() does nothing and the area shows a spinner or the error.
 */
#include "ui/media/video_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QToolButton>

#include "im/session/im_async.h"
#include "media/media_rules.h"
#include "media/video_player.h"
#include "services/i18n.h"
#include "ui/media/media_area.h"
#include "ui/media/media_icons.h"

namespace fenk::ui::media_pages {

// Defined in media_viewers.cpp and declared by hand here, so the two signatures must stay alike or
// linking fails.
void paintViewerSpinner(QPainter& p, const QPointF& centre, double radius);

VideoControls::VideoControls(QString source, QObject* parent)
    : QObject(parent), player_(fenk::media::VideoPlayer::factory()(source)) {
    footer_ = new QWidget;
    footer_->setObjectName("videoFooter");
    footer_->setFixedHeight(44);
    footer_->hide();
    auto* row = new QHBoxLayout(footer_);
    row->setContentsMargins(8, 0, 12, 0);
    play_ = mediaButton(MediaIcon::play, QString(), "videoPlay", Qt::white, 20);
    bar_ = new QSlider(Qt::Horizontal);
    bar_->setObjectName("videoProgress");
    time_ = new QLabel;
    time_->setObjectName("videoTime");
    time_->setStyleSheet("color:white;font-size:12px;");
    row->addWidget(play_);
    row->addWidget(bar_, 1);
    row->addWidget(time_);
    connect(play_, &QToolButton::clicked, this, &VideoControls::toggle);
    // While the handle is held refresh() leaves the bar's value alone, so playback does not pull
    // it away; the seek happens once, on release.
    connect(bar_, &QSlider::sliderPressed, this, [this] { seeking_ = true; });
    connect(bar_, &QSlider::sliderReleased, this, [this] {
        seeking_ = false;
        if (player_) player_->seek(bar_->value());
    });
    // The footer is built before this test because the frame is handed footer() even when there is
    // no player; it then simply stays hidden.
    if (!player_) {
        error_ = i18n::t("app.chat.mediaPages.videoFailed");
        return;
    }
    connect(player_.get(), &fenk::media::VideoPlayer::changed, this, &VideoControls::refresh);
    im_async::spawn([](QPointer<VideoControls> self) -> QCoro::Task<> {
        auto starting = self->player_->initialize();
        const bool ok = co_await std::move(starting);
        if (!self) co_return;
        if (!ok) {
            self->error_ = i18n::t("app.chat.mediaPages.videoFailed");
        } else {
            self->initialised_ = true;
            self->footer_->show();
            self->player_->play();
        }
        self->refresh();
    }(QPointer<VideoControls>(this)));
}

// Defaulted here and not in the header, where VideoPlayer is only declared: unique_ptr needs the
// full type to delete it.
VideoControls::~VideoControls() = default;

// The callbacks hold a bare this and area_ is a bare pointer, so neither object may be used by the
// other once that one is gone.
void VideoControls::attach(MediaArea* area) {
    area_ = area;
    area->contentSize = [this] {
        return initialised_ && player_ ? QSizeF(player_->videoSize()) : QSizeF();
    };
    area->paintContent = [this](QPainter& p, const QRectF& box) {
        if (error_) {
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, *error_);
            return;
        }
        if (!initialised_) {
            paintViewerSpinner(p, box.center(), 16);
            return;
        }
        const QImage frame = player_->frame();
        // There may be no frame yet; the box then stays empty, but the play sign is still drawn
        // while paused.
        if (!frame.isNull()) p.drawImage(box, frame);
        if (!player_->playing())
            paintMediaIcon(p, MediaIcon::playCircle, QRectF(box.center() - QPointF(32, 32), QSizeF(64, 64)),
                           QColor(255, 255, 255, 220));
    };
}

void VideoControls::toggle() {
    if (!initialised_ || !player_) return;
    if (player_->playing()) player_->pause();
    else player_->play();
    refresh();
}

void VideoControls::refresh() {
    if (player_ && initialised_) {
        play_->setIcon(mediaIcon(player_->playing() ? MediaIcon::pause : MediaIcon::play, Qt::white, 20));
        // The range goes first because a slider clamps its value: with the default maximum of 99,
        // a position of 5000 ms would end at 99. Times are capped at INT_MAX milliseconds, about
        // 24.8 days.
        bar_->setRange(0, int(std::min<qint64>(player_->durationMs(), INT_MAX)));
        if (!seeking_) bar_->setValue(int(std::min<qint64>(player_->positionMs(), INT_MAX)));
        time_->setText(fenk::media::durationLabel(player_->positionMs() / 1000) + " / " +
                       fenk::media::durationLabel(player_->durationMs() / 1000));
    }
    // The player can finish starting before attach() was called; the first paint then picks up the
    // state by itself.
    if (area_) area_->update();
}

}  // namespace fenk::ui::media_pages

#include "moc_video_controls.cpp"
