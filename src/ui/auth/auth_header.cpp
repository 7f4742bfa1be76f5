#include "ui/auth/auth_header.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <QVBoxLayout>

#include "ui/kit/shown.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace fenk::ui::auth {
namespace {

// A wrapped label that remembers its last heights: the layout asks the same
// widths again and again while the page is first shown, and each answer lays
// the text out anew.
class WrappedLabel : public QLabel {
public:
    explicit WrappedLabel(const QString& text) : QLabel(text) {
        setWordWrap(true);
        heights_.fill({-1, 0});
    }

    int heightForWidth(int width) const override {
        if (text() != text_ || font() != font_ || contentsMargins() != margins_) {
            text_ = text();
            font_ = font();
            margins_ = contentsMargins();
            heights_.fill({-1, 0});
        }
        for (const auto& [w, h] : heights_)
            if (w == width) return h;
        const int h = QLabel::heightForWidth(width);
        heights_[next_++ % heights_.size()] = {width, h};
        return h;
    }

private:
    mutable QString text_;
    mutable QFont font_;
    mutable QMargins margins_;
    mutable std::array<std::pair<int, int>, 4> heights_;  // width, height
    mutable size_t next_ = 0;
};

}  // namespace

AuthHeader::AuthHeader(const QString& title, const QString& subtitle, bool logo, QWidget* parent)
    : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(8);
    if (logo) {
        auto* mark = new AppLogo(96);
        mark->setObjectName("authLogo");
        col->addWidget(mark, 0, Qt::AlignHCenter);
        col->addSpacing(12);
    }
    auto* heading = new WrappedLabel(title);
    heading->setObjectName("authTitle");
    heading->setAlignment(Qt::AlignCenter);
    heading->setProperty("role", "display");
    col->addWidget(heading);
    auto* sub = new WrappedLabel(subtitle);
    sub->setObjectName("authSubtitle");
    sub->setAlignment(Qt::AlignCenter);
    sub->setProperty("role", "soft");
    // Placed first: shown without a parent, it would open as a window of its own.
    col->addWidget(sub);
    setShown(sub, !subtitle.isEmpty());
}

void AuthHeader::setTexts(const QString& title, const QString& subtitle) {
    findChild<QLabel*>("authTitle")->setText(title);
    auto* sub = findChild<QLabel*>("authSubtitle");
    sub->setText(subtitle);
    setShown(sub, !subtitle.isEmpty());
}

QImage appLogoTile(int size, qreal dpr, QColor from, QColor to) {
    const double exact = size * dpr;  // the square's side in device pixels
    const int side = std::max(1, qCeil(exact));
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    const double half = exact / 2.0;
    const double radius = exact * 28.0 / 96;
    const double straight = half - radius;  // half the length of each straight edge
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            // Signed distance from the rounded square's edge: coverage fades over one pixel.
            const double qx = std::max(std::abs(cx - half) - straight, 0.0);
            const double qy = std::max(std::abs(cy - half) - straight, 0.0);
            const double cover = std::clamp(0.5 - (std::hypot(qx, qy) - radius), 0.0, 1.0);
            // The shade runs along the diagonal, as a linear gradient corner to corner does.
            const double t = std::clamp((cx + cy) / (2.0 * exact), 0.0, 1.0);
            const auto channel = [t](int a, int b) { return a + (b - a) * t; };
            const double alpha = channel(from.alpha(), to.alpha()) * cover;
            const double k = alpha / 255.0;
            line[x] = qRgba(qRound(channel(from.red(), to.red()) * k), qRound(channel(from.green(), to.green()) * k),
                            qRound(channel(from.blue(), to.blue()) * k), qRound(alpha));
        }
    }
    tile.setDevicePixelRatio(dpr);
    return tile;
}

AppLogo::AppLogo(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

void AppLogo::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor from = mixColor(tg.accent, QColor(Qt::white), 0.18);
    const QColor to = mixColor(tg.accent, QColor(Qt::black), 0.12);
    const qreal dpr = devicePixelRatioF();
    if (tile_.isNull() || tile_.devicePixelRatio() != dpr || tileFrom_ != from.rgba() || tileTo_ != to.rgba()) {
        tile_ = appLogoTile(size_, dpr, from, to);
        tileFrom_ = from.rgba();
        tileTo_ = to.rgba();
    }
    p.drawImage(QPointF(0, 0), tile_);
    p.setPen(Qt::NoPen);
    // A speech bubble with a tail, the mark of a messenger.
    const qreal s = size_ / 96.0;
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(22 * s, 24 * s, 52 * s, 38 * s), 14 * s, 14 * s);
    QPainterPath tail;
    tail.moveTo(34 * s, 58 * s);
    tail.lineTo(30 * s, 74 * s);
    tail.lineTo(48 * s, 60 * s);
    tail.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(bubble.united(tail));
    p.setBrush(mixColor(tg.accent, QColor(Qt::black), 0.05));
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF((36 + 12 * i) * s, 43 * s), 4 * s, 4 * s);
}

}  // namespace fenk::ui::auth

#include "moc_auth_header.cpp"
