#include "runner/badge_painter.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <optional>

namespace fenk::runner {
namespace {

constexpr QRgb kBadgeRed = 0xFFE53935;
constexpr QRgb kBrandBlue = 0xFF2AABEE;

QImage paintProgramImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kBrandBlue));
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    QFont font("Noto Sans");
    font.setBold(true);
    font.setPixelSize(size * 0.7);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, "Z");
    return image;
}

}  // namespace

QString badgeText(int count) {
    if (count < 1) return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QImage paintBadge(int count) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QString text = badgeText(count);
    if (text.isEmpty()) return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kBadgeRed));
    p.drawEllipse(QRectF(0, 0, 31, 31));
    QFont font("Segoe UI");
    font.setBold(true);
    font.setPixelSize(text.size() == 1 ? 19 : text.size() == 2 ? 15 : 11);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 1, 32, 32), Qt::AlignCenter, text);
    return image;
}

namespace {

// Paints the seven sizes the first time someone looks at the icon: a window
// set up offscreen or a tray that never shows never pays for the type.
class ProgramIconEngine : public QIconEngine {
public:
    explicit ProgramIconEngine(int count) : count_(count) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : kSizes) sizes.append(QSize(size, size));
        return sizes;
    }
    QString key() const override { return QStringLiteral("fenk-program"); }
    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }
    bool isNull() override { return false; }

private:
    static constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

    const QIcon& icon() {
        if (!painted_) {
            QIcon icon;
            for (int size : kSizes) {
                QImage image = paintProgramImage(size);
                if (count_ >= 1) {
                    QPainter p(&image);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    const int badge = size * 5 / 8;
                    p.drawImage(QRect(size - badge, size - badge, badge, badge), paintBadge(count_));
                }
                icon.addPixmap(QPixmap::fromImage(image));
            }
            painted_ = std::move(icon);
        }
        return *painted_;
    }

    int count_ = 0;
    std::optional<QIcon> painted_;
};

}  // namespace

QIcon programIcon(int count) {
    return QIcon(new ProgramIconEngine(count));
}

}  // namespace fenk::runner
