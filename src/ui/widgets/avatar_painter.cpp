/*
 * Draws avatars into rows without a widget for each, using two caches: decoded pictures by url,
 * and finished pixmaps by everything that shapes them except the theme. paint() draws what it has
 * at once, the initial if need be, and starts a missing download. When the picture arrives,
 * onLoaded_ lets the owner repaint, and that paint finds the picture and renders it under a new
 * key. look() takes the same path but returns values instead of drawing.
 */
#include "ui/widgets/avatar_painter.h"
#include "util/detach.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "media/cached_image.h"
#include "media/media_rules.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"

namespace fenk::ui {
namespace {

// pictures and loading point into the painter, so they may be used only after owner is found
// alive. On failure the url leaves the loading set without a call to done, so the next paint may
// try again but none is forced.
QCoro::Task<> loadAvatarPicture(QPointer<AvatarPainter> owner, QString url,
                                QCache<QString, QImage>* pictures, QSet<QString>* loading,
                                std::function<void()> done) {
    QImage image;
    try {
        auto load = media::cachedUrlImage(url);
        image = co_await load;
    } catch (...) {
    }
    if (!owner) co_return;
    loading->remove(url);
    if (image.isNull()) co_return;
    // Kept at a list avatar's size at most, so many pictures stay small.
    auto* small = new QImage(image.scaled(128, 128, Qt::KeepAspectRatioByExpanding,
                                          Qt::SmoothTransformation));
    // The shorter side is now 128: a 400x200 picture is kept as 256x128, which at 4 bytes a pixel
    // is 131,072 bytes, so 32 of them fill the budget.
    pictures->insert(url, small, int(small->sizeInBytes()));
    if (done) done();
}

}  // namespace

AvatarPainter::AvatarPainter(std::function<void()> onLoaded, QObject* parent)
    : QObject(parent), onLoaded_(std::move(onLoaded)) {
    // The cache key holds no brightness, so pixmaps in the old theme's colours would otherwise
    // still be found.
    themes().brightnessValue().watch(this, [this](Brightness) { clear(); });
}

void AvatarPainter::clear() {
    // Decoded pictures stay, so the next paint renders again without a new load.
    cache_.clear();
}

void AvatarPainter::paint(QPainter& p, const QRect& box, const QString& id, const QString& name,
                          const QString& faceURL) {
    const int side = std::min(box.width(), box.height());
    // Rendered at the target's pixel density: sharp on dense screens, small on others.
    const qreal dpr = p.device() ? std::max<qreal>(1.0, p.device()->devicePixelRatioF()) : 1.0;
    const QString safe = faceURL.isEmpty() ? QString() : media::safeMediaUrl(faceURL).value_or(QString());
    const QImage* picture = safe.isEmpty() ? nullptr : pictures_.object(safe);
    // The url is part of the key only once the picture is there, so a cached initial does not hide
    // a picture that arrives later.
    const QString key = QString::number(side) + '\x1f' + QString::number(dpr) + '\x1f' + id + '\x1f' +
                        name + '\x1f' + (picture ? safe : QString());
    const QPixmap* pix = cache_.object(key);
    if (!pix) {
        auto* rendered = new QPixmap(render(side, dpr, id, name, picture));
        // Counted in device pixels: side 40 at density 2 gives 80 x 80 x 4 = 25,600 bytes.
        const qint64 bytes = qint64(rendered->width()) * rendered->height() * 4;
        pix = rendered;
        // On refusal QCache has already deleted the pixmap, so the pointer must be dropped and the
        // avatar rendered afresh for this one draw.
        if (!cache_.insert(key, rendered, int(bytes))) pix = nullptr;  // larger than the whole budget
        if (!pix) {
            p.drawPixmap(box.topLeft(), render(side, dpr, id, name, picture));
            return;
        }
    }
    p.drawPixmap(box.topLeft(), *pix);
    if (!picture) pictureFor(safe);
}

const QImage* AvatarPainter::pictureFor(const QString& safeUrl) {
    if (safeUrl.isEmpty()) return nullptr;
    if (const QImage* picture = pictures_.object(safeUrl)) return picture;
    if (!loading_.contains(safeUrl)) {
        // Entered before the load starts, so several rows with the same face share one download,
        // and a load that ends at once can still take its entry out.
        loading_.insert(safeUrl);
        fenk::detach(loadAvatarPicture(this, safeUrl, &pictures_, &loading_, onLoaded_));
    }
    return nullptr;
}

AvatarLook AvatarPainter::look(const QString& id, const QString& name, const QString& faceURL) {
    const QString safe = faceURL.isEmpty() ? QString() : media::safeMediaUrl(faceURL).value_or(QString());
    AvatarLook look;
    // Copied at once, because the cache owns the picture and may evict it while the look is still
    // in use.
    if (const QImage* picture = pictureFor(safe)) look.picture = *picture;
    look.colors = avatarColors(id, themes().brightness());
    look.initial = avatarInitial(name);
    return look;
}

void paintAvatarLook(QPainter& p, const QRectF& box, const AvatarLook& look) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(box);
    if (!look.picture.isNull()) {
        // Intersecting keeps the clip the caller has set, so a row's avatar does not paint outside
        // it.
        p.setClipPath(circle, Qt::IntersectClip);
        const QSizeF cover = QSizeF(look.picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(box.center().x() - cover.width() / 2, box.center().y() - cover.height() / 2,
                           cover.width(), cover.height()),
                    look.picture);
    } else {
        p.fillPath(circle, look.colors.background);
        p.setPen(look.colors.initial);
        p.setFont(uiFont(0.4 * std::min(box.width(), box.height()), 600));
        p.drawText(box, Qt::AlignCenter, look.initial);
    }
    p.restore();
}

QPixmap AvatarPainter::render(int side, qreal dpr, const QString& id, const QString& name,
                              const QImage* picture) {
    // Allocated in device pixels but drawn in logical ones: side 40 at density 1.5 makes a 60x60
    // pixmap that is still painted as 40x40.
    QPixmap pix(QSize(side, side) * dpr);
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    AvatarLook look;
    if (picture) look.picture = *picture;
    look.colors = avatarColors(id, themes().brightness());
    look.initial = avatarInitial(name);
    paintAvatarLook(p, QRectF(0, 0, side, side), look);
    return pix;
}

}  // namespace fenk::ui

#include "moc_avatar_painter.cpp"
