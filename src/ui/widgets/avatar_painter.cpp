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
    pictures->insert(url, small, int(small->sizeInBytes()));
    if (done) done();
}

}  // namespace

AvatarPainter::AvatarPainter(std::function<void()> onLoaded, QObject* parent)
    : QObject(parent), onLoaded_(std::move(onLoaded)) {
    themes().brightnessValue().watch(this, [this](Brightness) { clear(); });
}

void AvatarPainter::clear() {
    cache_.clear();
}

void AvatarPainter::paint(QPainter& p, const QRect& box, const QString& id, const QString& name,
                          const QString& faceURL) {
    const int side = std::min(box.width(), box.height());
    // Rendered at the target's pixel density: sharp on dense screens, small on others.
    const qreal dpr = p.device() ? std::max<qreal>(1.0, p.device()->devicePixelRatioF()) : 1.0;
    const QString safe = faceURL.isEmpty() ? QString() : media::safeMediaUrl(faceURL).value_or(QString());
    const QImage* picture = safe.isEmpty() ? nullptr : pictures_.object(safe);
    const QString key = QString::number(side) + '\x1f' + QString::number(dpr) + '\x1f' + id + '\x1f' +
                        name + '\x1f' + (picture ? safe : QString());
    const QPixmap* pix = cache_.object(key);
    if (!pix) {
        auto* rendered = new QPixmap(render(side, dpr, id, name, picture));
        const qint64 bytes = qint64(rendered->width()) * rendered->height() * 4;
        pix = rendered;
        if (!cache_.insert(key, rendered, int(bytes))) pix = nullptr;  // larger than the whole budget
        if (!pix) {
            p.drawPixmap(box.topLeft(), render(side, dpr, id, name, picture));
            return;
        }
    }
    p.drawPixmap(box.topLeft(), *pix);
    if (!safe.isEmpty() && !picture && !loading_.contains(safe)) {
        loading_.insert(safe);
        fenk::detach(loadAvatarPicture(this, safe, &pictures_, &loading_, onLoaded_));
    }
}

QPixmap AvatarPainter::render(int side, qreal dpr, const QString& id, const QString& name,
                              const QImage* picture) {
    QPixmap pix(QSize(side, side) * dpr);
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, side, side);
    QPainterPath circle;
    circle.addEllipse(box);
    if (picture) {
        p.setClipPath(circle);
        const QSize cover = picture->size().scaled(box.size().toSize(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF((side - cover.width()) / 2.0, (side - cover.height()) / 2.0,
                           cover.width(), cover.height()),
                    *picture);
        return pix;
    }
    const AvatarColors colors = avatarColors(id, themes().brightness());
    p.fillPath(circle, colors.background);
    p.setPen(colors.initial);
    p.setFont(uiFont(0.4 * side, 600));
    p.drawText(box, Qt::AlignCenter, avatarInitial(name));
    return pix;
}

}  // namespace fenk::ui

#include "moc_avatar_painter.cpp"
