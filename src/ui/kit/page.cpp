#include "ui/kit/page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/icon_button.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme.h"

namespace fenk::ui {
namespace {

// Back button left, actions right, the title centred on the whole bar.
class AppBar : public QWidget {
public:
    AppBar(QWidget* back, QLabel* title, QWidget* actions, QWidget* parent)
        : QWidget(parent), back_(back), title_(title), actions_(actions) {
        setObjectName("appBar");
        setAttribute(Qt::WA_StyledBackground);
        setFixedHeight(metrics::kAppBarHeight);
        for (auto* w : {back, static_cast<QWidget*>(title), actions}) w->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int h = height() - 1;  // keep the bottom border clear
        back_->move(6, (h - back_->height()) / 2);
        const QSize a = actions_->sizeHint();
        actions_->setGeometry(width() - a.width() - 6, (h - a.height()) / 2, a.width(), a.height());
        const int side = std::max(back_->isVisible() ? back_->width() + 6 : 0, a.width() + 6) + 8;
        title_->setGeometry(side, 0, std::max(0, width() - 2 * side), h);
    }
    void showEvent(QShowEvent*) override { resizeEvent(nullptr); }
    // An action shown, hidden or relabelled after the bar was laid out
    // changes the actions' size: place them again, or a button that was
    // hidden at first stays zero-sized and cannot be clicked.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest) resizeEvent(nullptr);
        return QWidget::event(e);
    }

private:
    QWidget* back_;
    QLabel* title_;
    QWidget* actions_;
};

// A page shown inside another page's body (an info page within the group
// page) closes that page's route: its own bar is the one on screen.
bool isTopRoute(const Navigator* nav, const QWidget* page) {
    QWidget* top = nav->top();
    return top && (top == page || top->isAncestorOf(page));
}

}  // namespace

Page::Page(const QString& title, const QString& surface, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setProperty("surface", surface);
    back_ = new IconButton(IconButton::Glyph::Back);
    back_->setObjectName("appBarBack");
    connect(static_cast<IconButton*>(back_), &QAbstractButton::clicked, this, [this] {
        if (auto* nav = navigator(); nav && isTopRoute(nav, this)) nav->maybePop();
    });
    title_ = new QLabel(title);
    title_->setObjectName("appBarTitle");
    title_->setAlignment(Qt::AlignCenter);
    auto* actionBox = new QWidget;
    actions_ = new QHBoxLayout(actionBox);
    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setSpacing(2);
    appBar_ = new AppBar(back_, title_, actionBox, this);

    body_ = new QWidget(this);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar_);
    layout->addWidget(body_, 1);
    appBar_->setVisible(!title.isNull());
}

void Page::setTitle(const QString& title) {
    title_->setText(title);
    appBar_->setVisible(true);
}

QString Page::title() const {
    return title_->text();
}

void Page::addBarAction(QWidget* action) {
    actions_->addWidget(action);
    appBar_->setVisible(true);
}

void Page::setAppBarVisible(bool visible) {
    appBar_->setVisible(visible);
}

Navigator* Page::navigator() const {
    return Navigator::of(parentWidget());
}

void Page::finish(std::any result) {
    if (auto* nav = navigator(); nav && nav->top() == this) nav->pop(std::move(result));
}

void Page::showEvent(QShowEvent* event) {
    auto* nav = navigator();
    back_->setVisible(nav && nav->depth() > 1 && nav->pageAt(0) != this);
    QWidget::showEvent(event);
}

void Page::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (auto* nav = navigator(); nav && nav->top() == this && nav->maybePop()) return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace fenk::ui

#include "moc_page.cpp"
