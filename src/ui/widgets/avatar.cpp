/*
 * Draws a round avatar for one user or group: the picture once it has loaded, a coloured initial
 * until then. The constructor starts the load and the coroutine fills picture_ and asks for a
 * repaint; a rejected url or a failed load leaves the initial in place. Colour depends on the id
 * and the letter on the name, so renaming someone keeps their colour.
 */
#include "ui/widgets/avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "media/cached_image.h"
#include "media/media_rules.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {
namespace {

struct Entry {
    QRgb lightBg, lightInitial, darkBg, darkInitial;
};
// The row order and the count of 7 are tied to the modulo in avatarColors(); changing either gives
// existing ids other colours.
constexpr Entry kPalette[7] = {
    {0xFFFBDCD9, 0xFF5D2D2A, 0xFF422522, 0xFFFED2CD},
    {0xFFF7E0CE, 0xFF573312, 0xFF3E2815, 0xFFF8D7BE},
    {0xFFE8E0F9, 0xFF43345C, 0xFF312941, 0xFFE3D7FB},
    {0xFFD7EBD7, 0xFF234725, 0xFF1F3420, 0xFFCAE7CA},
    {0xFFCBECEC, 0xFF004848, 0xFF0A3535, 0xFFB8E9E8},
    {0xFFD2E8FB, 0xFF18405F, 0xFF193043, 0xFFC3E2FE},
    {0xFFF8DCE8, 0xFF582D42, 0xFF3F2431, 0xFFF9D1E3},
};

// target points into the widget, so it may be written only after view is found alive once the wait
// is over.
QCoro::Task<> loadPicture(QPointer<Avatar> view, QString url, QImage* target) {
    try {
        auto load = media::cachedUrlImage(url);
        const QImage image = co_await load;
        if (!view) co_return;
        *target = image;
        view->update();
    } catch (...) {
        // The initial stays.
    }
}

}  // namespace

// For the id "ab" the sum is 97 + 98 = 195, and 195 % 7 = 6 picks the last row.
AvatarColors avatarColors(const QString& id, Brightness brightness) {
    quint64 sum = 0;
    for (QChar c : id) sum += c.unicode();
    const Entry& e = kPalette[sum % 7];
    return brightness == Brightness::Dark
               ? AvatarColors{QColor::fromRgba(e.darkBg), QColor::fromRgba(e.darkInitial)}
               : AvatarColors{QColor::fromRgba(e.lightBg), QColor::fromRgba(e.lightInitial)};
}

QString avatarInitial(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    // Taken as UCS-4 so that a character outside the basic plane, such as an emoji, is not cut
    // into half a surrogate pair.
    const char32_t first = trimmed.toUcs4().first();
    return QString::fromUcs4(&first, 1).toUpper();
}

Avatar::Avatar(QString id, QString name, std::optional<QString> faceURL, qreal size,
               QWidget* parent)
    : QWidget(parent), id_(std::move(id)), name_(std::move(name)), size_(size) {
    setObjectName("avatar");
    setFixedSize(sizeHint());
    if (faceURL)
        if (const auto safe = media::safeMediaUrl(*faceURL)) loadPicture(this, *safe, &picture_);
}

QSize Avatar::sizeHint() const {
    const int s = qRound(size_);
    return {s, s};
}

void Avatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal side = std::min(width(), height());  // scales down in a smaller parent
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    QPainterPath circle;
    circle.addEllipse(box);
    if (!picture_.isNull()) {
        p.setClipPath(circle);
        // Scaled to cover the circle, with the excess cut off by the clip: a 400x200 picture in a
        // 40 px box becomes 80x40 and loses 20 px on each side.
        const QSize cover =
            picture_.size().scaled(box.size().toSize(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - cover.width() / 2.0,
                            box.center().y() - cover.height() / 2.0, cover.width(), cover.height());
        p.drawImage(target, picture_);
        return;
    }
    // Brightness is read at each paint, so a repaint after a theme change picks up the new
    // colours.
    const AvatarColors colors = avatarColors(id_, themes().brightness());
    p.fillPath(circle, colors.background);
    p.setPen(colors.initial);
    p.setFont(uiFont(0.4 * side, 600));
    p.drawText(box, Qt::AlignCenter, avatarInitial(name_));
}

}  // namespace fenk::ui

#include "moc_avatar.cpp"
