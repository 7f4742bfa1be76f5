#pragma once
// Pictures of moments for painted views: each picture is fetched once through
// the download cache (only back-end media links), decoded just large enough
// to cover the box it is shown in and kept within this view's byte budget
// (not in the process-wide picture cache too: a long scroll would hold every
// cover twice); the owner repaints when one arrives.
// Until then, and when there is no safe link, a half-transparent box in the
// divider colour shows; a failed picture shows a broken-image mark.
#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>

#include <functional>

class QPainter;

namespace fenk::ui::moments {

class MomentImages : public QObject {
    Q_OBJECT
public:
    explicit MomentImages(std::function<void()> onLoaded, QObject* parent = nullptr);

    // Paints url covering box (cropped), with corners of the given radius.
    void paint(QPainter& p, const QRect& box, const QString& url, const QColor& line,
               const QColor& muted, qreal radius = 0);
    bool has(const QString& url) const { return images_.contains(url); }

    static constexpr int kMaxBytes = 24 << 20;

private:
    void load(const QString& safeUrl, QSize boxPx);

    std::function<void()> onLoaded_;
    QCache<QString, QImage> images_{kMaxBytes};
    QSet<QString> loading_, failed_;
};

}  // namespace fenk::ui::moments
