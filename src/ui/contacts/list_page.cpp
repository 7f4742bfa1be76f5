/*
 * Provides the shared frame of the list screens, a stack that shows either a progress indicator or
 * the person list, plus a click area and the indicator itself. Switching the stack to the list
 * hides the indicator, which stops its timer, so it costs nothing once loading ends.
 */
#include "ui/contacts/list_page.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "ui/auth/primary_button.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::contacts {

ListPage::ListPage(const QString& title, QWidget* parent) : Page(title, "bg", parent), list_(new PersonList) {
    auto* host = new QWidget;
    stack_ = new QStackedLayout(host);
    auto* spinHost = new QWidget;
    auto* spinCol = new QVBoxLayout(spinHost);
    auto* spinner = new LoadingSpinner;
    spinner->setObjectName("loading");
    spinCol->addWidget(spinner, 0, Qt::AlignCenter);
    // The order matters: showLoading() picks index 0 for the indicator and 1 for the list.
    stack_->addWidget(spinHost);
    stack_->addWidget(list_);
    bodyLayout()->addWidget(host, 1);
    showLoading(true);
}

void ListPage::showLoading(bool loading) {
    stack_->setCurrentIndex(loading ? 0 : 1);
}

void ListPage::addHeader(QWidget* header) {
    // The stack is the last body widget, so inserting before the last place puts the header above
    // it. A second header lands below the first.
    bodyLayout()->insertWidget(bodyLayout()->count() - 1, header);
}

TapArea::TapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void TapArea::mouseReleaseEvent(QMouseEvent* event) {
    // Qt keeps sending the release to the pressed widget, so letting go outside its area cancels
    // the tap. Calling an empty std::function would throw, hence the last test.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

LoadingSpinner::LoadingSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(48, 48);
}

void LoadingSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 12 on each side leaves a 24 pixel square in the 48 pixel widget.
    auth::paintSpinner(p, QRectF(rect()).adjusted(12, 12, -12, -12), TgX::tg(this).accent, 2.5);
}

void LoadingSpinner::showEvent(QShowEvent*) {
    // A timer id of 0 means none is running. The test prevents a second timer when a show event
    // comes twice, since the id of the first would be lost.
    if (!timer_) timer_ = startTimer(50);
}

void LoadingSpinner::hideEvent(QHideEvent*) {
    if (timer_) killTimer(timer_);
    timer_ = 0;
}

}  // namespace fenk::ui::contacts

#include "moc_list_page.cpp"
