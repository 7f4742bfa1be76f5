#include "runner/balloon_popup.h"

#include "engine/clock.h"
#include "runner/badge_painter.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace fenk::runner {

BalloonPopup::BalloonPopup(const QString& title, const QString& body, std::function<void()> onClick)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      onClick_(std::move(onClick)) {
    setObjectName("balloonPopup");
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle("Zolva");
    setFixedWidth(340);

    auto* icon = new QLabel(this);
    icon->setPixmap(programIcon().pixmap(40, 40));
    icon->setAlignment(Qt::AlignTop);
    auto* titleLabel = title_ = new QLabel(title, this);
    titleLabel->setObjectName("balloonTitle");
    titleLabel->setStyleSheet("font-weight: bold; font-size: 14px; color: #1f1f1f;");
    titleLabel->setWordWrap(true);
    auto* bodyLabel = body_ = new QLabel(body, this);
    bodyLabel->setObjectName("balloonBody");
    bodyLabel->setStyleSheet("font-size: 13px; color: #444444;");
    bodyLabel->setWordWrap(true);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(titleLabel);
    texts->addWidget(bodyLabel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(icon);
    row->addLayout(texts, 1);
}

void BalloonPopup::setTexts(const QString& title, const QString& body) {
    title_->setText(title);
    body_->setText(body);
}

void BalloonPopup::popUp() {
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.right() - width() - 16, area.top() + 16);
    }
    show();
    const int number = ++shown_;
    Clock::I().singleShot(kVisibleMs, this, [this, number] {
        if (number == shown_) close();
    });
}

void BalloonPopup::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onClick_) onClick_();
    close();
}

void BalloonPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xfa, 0xfa, 0xfa));
    p.setPen(QColor(0xd0, 0xd0, 0xd0));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace fenk::runner
