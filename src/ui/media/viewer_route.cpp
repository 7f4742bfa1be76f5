/*
 * Puts one scene over the window as a modal layer and lets a coroutine wait until it is gone.
 * showViewerScene() takes ownership of the scene, wraps it in a route and waits on the route's
 * Completer. closeViewer() finds the route from a widget inside it, and both close() and the
 * destructor complete the result, so the waiter resumes either way.
 */
#include "ui/media/viewer_route.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/kit/lifetime.h"
#include "ui/kit/overlay.h"

namespace fenk::ui::media_pages {

ViewerRoute::ViewerRoute(QWidget* scene, QColor barrier) : scene_(scene), barrier_(barrier) {
    setObjectName("mediaViewerRoute");
    setFocusPolicy(Qt::StrongFocus);
    scene_->setParent(this);
}

ViewerRoute::~ViewerRoute() {
    result_.complete(true);
}

ViewerRoute* ViewerRoute::of(const QWidget* view) {
    for (auto* w = view; w; w = w->parentWidget())
        if (auto* r = qobject_cast<ViewerRoute*>(const_cast<QWidget*>(w))) return r;
    return nullptr;
}

void ViewerRoute::close() {
    if (closed_) return;
    closed_ = true;
    markClosed(this);
    if (auto* overlay = qobject_cast<Overlay*>(parentWidget())) overlay->remove(this);
    else deleteLater();
    // result_ is used after remove(), so the overlay must not destroy the route within that call.
    // The destructor completes the same result a second time.
    result_.complete(true);
}

void ViewerRoute::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), barrier_);
}

void ViewerRoute::resizeEvent(QResizeEvent*) {
    scene_->setGeometry(rect());
}

void ViewerRoute::mousePressEvent(QMouseEvent* e) {
    // Scenes decide what a click beside their panel does; nothing reaches the page below.
    e->accept();
}

QCoro::Task<> showViewerScene(const QWidget* context, QWidget* scene, QColor barrier) {
    Overlay* overlay = Overlay::of(context);
    if (!overlay) {
        // The scene belongs to this call, so it is deleted when there is nowhere to show it.
        delete scene;
        co_return;
    }
    auto* route = new ViewerRoute(scene, barrier);
    // This copy lives in the coroutine, so the wait does not go through the route, which may be
    // deleted first.
    Completer<bool> done = route->result();
    overlay->insert(route, Overlay::Layer::Modal);
    scene->setGeometry(route->rect());
    // Getting a parent in the route's constructor left the scene hidden, so it has to be shown by
    // itself.
    scene->show();
    scene->setFocus();
    QCoro::Task<bool> waiting = done.future();
    co_await std::move(waiting);
}

void closeViewer(const QWidget* view) {
    if (auto* route = ViewerRoute::of(view)) route->close();
}

}  // namespace fenk::ui::media_pages

#include "moc_viewer_route.cpp"
