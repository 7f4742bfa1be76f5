#include "ui/auth/auth_header.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/kit/shown.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <array>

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

AppLogo::AppLogo(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

void AppLogo::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size_, size_);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, mixColor(tg.accent, QColor(Qt::white), 0.18));
    fill.setColorAt(1, mixColor(tg.accent, QColor(Qt::black), 0.12));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, size_ * 28.0 / 96, size_ * 28.0 / 96);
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
