#pragma once
// Avatars for painted lists: the same round picture or coloured initial as
// Avatar, drawn into a row. Initials and pictures are rendered once per size
// and kept in a bounded cache; pictures load through the download cache and
// repaint the owner when they arrive.
#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>

#include <functional>

#include "ui/widgets/avatar.h"

class QPainter;

namespace fenk::ui {

// What one avatar shows, in values a worker may paint from: the decoded
// picture, or the coloured initial while there is none.
struct AvatarLook {
    QImage picture;
    AvatarColors colors;
    QString initial;
};
// Paints a look round into box; any thread (it touches no pixmap).
void paintAvatarLook(QPainter& p, const QRectF& box, const AvatarLook& look);

class AvatarPainter : public QObject {
    Q_OBJECT
public:
    // onLoaded: called when a picture arrived (the owner repaints).
    explicit AvatarPainter(std::function<void()> onLoaded, QObject* parent = nullptr);

    void paint(QPainter& p, const QRect& box, const QString& id, const QString& name,
               const QString& faceURL);
    // What paint() would show now, for drawing elsewhere (a worker); the
    // picture is fetched as paint() fetches it.
    AvatarLook look(const QString& id, const QString& name, const QString& faceURL);
    // Drops every rendered avatar (theme change, or to free memory).
    void clear();
    int cached() const { return int(cache_.size()); }

    // Bytes kept of rendered avatars and of decoded pictures, each; the least
    // recently painted go first. A screenful needs a few dozen.
    static constexpr int kMaxRenderedBytes = 4 << 20;
    static constexpr int kMaxPictureBytes = 4 << 20;

private:
    QPixmap render(int side, qreal dpr, const QString& id, const QString& name,
                   const QImage* picture);
    // The decoded picture of url if there is one; starts its load otherwise.
    const QImage* pictureFor(const QString& safeUrl);

    std::function<void()> onLoaded_;
    QCache<QString, QPixmap> cache_{kMaxRenderedBytes};  // key: size, scale, id, name, url
    QCache<QString, QImage> pictures_{kMaxPictureBytes};  // url -> decoded picture
    QSet<QString> loading_;
};

}  // namespace fenk::ui
