#include "ui/widgets/avatar_painter.h"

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
                                QHash<QString, QImage>* pictures, QSet<QString>* loading,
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
    pictures->insert(url, image.scaled(128, 128, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation));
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
    const QString safe = faceURL.isEmpty() ? QString() : media::safeMediaUrl(faceURL).value_or(QString());
    const bool hasPicture = !safe.isEmpty() && pictures_.contains(safe);
    const QString key = QString::number(side) + '\x1f' + id + '\x1f' + name + '\x1f' +
                        (hasPicture ? safe : QString());
    auto it = cache_.constFind(key);
    if (it == cache_.constEnd()) {
        if (cache_.size() >= kMaxCached) cache_.clear();
        it = cache_.insert(key, render(side, id, name, hasPicture ? safe : QString()));
    }
    p.drawPixmap(box.topLeft(), *it);
    if (!safe.isEmpty() && !hasPicture && !loading_.contains(safe)) {
        if (pictures_.size() >= kMaxCached) pictures_.clear();
        loading_.insert(safe);
        loadAvatarPicture(this, safe, &pictures_, &loading_, onLoaded_);
    }
}

QPixmap AvatarPainter::render(int side, const QString& id, const QString& name,
                              const QString& url) {
    const qreal dpr = 2.0;  // sharp on high-density screens; small either way
    QPixmap pix(QSize(side, side) * dpr);
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, side, side);
    QPainterPath circle;
    circle.addEllipse(box);
    if (!url.isEmpty()) {
        p.setClipPath(circle);
        const QImage& picture = pictures_[url];
        const QSize cover = picture.size().scaled(box.size().toSize(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF((side - cover.width()) / 2.0, (side - cover.height()) / 2.0,
                           cover.width(), cover.height()),
                    picture);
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
