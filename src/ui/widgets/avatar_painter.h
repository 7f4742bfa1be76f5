#pragma once
// Avatars for painted lists: the same round picture or coloured initial as
// Avatar, drawn into a row. Initials and pictures are rendered once per size
// and kept in a bounded cache; pictures load through the download cache and
// repaint the owner when they arrive.
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>

#include <functional>

class QPainter;

namespace fenk::ui {

class AvatarPainter : public QObject {
    Q_OBJECT
public:
    // onLoaded: called when a picture arrived (the owner repaints).
    explicit AvatarPainter(std::function<void()> onLoaded, QObject* parent = nullptr);

    void paint(QPainter& p, const QRect& box, const QString& id, const QString& name,
               const QString& faceURL);
    // Drops every rendered avatar (theme change, or to free memory).
    void clear();
    int cached() const { return int(cache_.size()); }

    static constexpr int kMaxCached = 400;

private:
    QPixmap render(int side, const QString& id, const QString& name, const QString& faceURL);

    std::function<void()> onLoaded_;
    QHash<QString, QPixmap> cache_;  // key: size, id, name, url
    QHash<QString, QImage> pictures_;  // url -> decoded picture (bounded like cache_)
    QSet<QString> loading_;
};

}  // namespace fenk::ui
