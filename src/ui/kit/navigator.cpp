#include "ui/kit/navigator.h"

#include <QStackedLayout>

#include "ui/kit/lifetime.h"
#include "ui/kit/overlay.h"
#include "ui/kit/page.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    setObjectName("navigator");
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    overlay_ = new Overlay(this);
    if (!parent) ThemeController::I().adopt(this);
}

Navigator::~Navigator() {
    for (auto& r : routes_) {
        if (r.page) disconnect(r.page, nullptr, this, nullptr);
        r.result.complete(std::any{});
    }
}

Completer<std::any> Navigator::pushRoute(QWidget* page) {
    Route route{page, {}};
    routes_.append(route);
    stack_->addWidget(page);
    connect(page, &QObject::destroyed, this, [this](QObject* gone) { forget(gone); });
    showTop();
    return route.result;
}

void Navigator::push(QWidget* page) {
    pushRoute(page);
}

bool Navigator::pop(std::any result) {
    if (routes_.size() <= 1) return false;
    Route route = routes_.takeLast();
    showTop();
    dropRoute(route, std::move(result));
    return true;
}

bool Navigator::maybePop(std::any result) {
    if (routes_.size() <= 1) return false;
    if (auto* page = qobject_cast<Page*>(top()); page && !page->canClose()) return false;
    return pop(std::move(result));
}

void Navigator::popToFirst() {
    if (routes_.size() <= 1) return;
    QList<Route> dropped;
    while (routes_.size() > 1) dropped.append(routes_.takeLast());
    showTop();
    for (auto& r : dropped) dropRoute(r, std::any{});
}

void Navigator::replace(QWidget* page) {
    if (routes_.isEmpty()) {
        push(page);
        return;
    }
    Route old = routes_.takeLast();
    pushRoute(page);
    dropRoute(old, std::any{});
}

void Navigator::dropRoute(Route route, std::any result) {
    if (route.page) {
        disconnect(route.page, nullptr, this, nullptr);
        markClosed(route.page);
        for (auto* nested : route.page->findChildren<Navigator*>()) nested->abandon();
        stack_->removeWidget(route.page);
        route.page->hide();
        route.page->deleteLater();  // the page may be inside its own click handler
    }
    route.result.complete(std::move(result));
    emit stackChanged();
}

void Navigator::forget(QObject* gone) {
    // A page deleted from outside leaves the stack as if closed without a
    // result. (A widget's guards still point at it while it is being destroyed.)
    for (int i = int(routes_.size()) - 1; i >= 0; --i) {
        if (routes_[i].page.data() != gone && routes_[i].page) continue;
        routes_[i].result.complete(std::any{});
        routes_.removeAt(i);
    }
    showTop();
}

void Navigator::abandon() {
    // Our host page was closed: whoever awaits our routes hears "nothing" now,
    // not when the pages are finally deleted.
    for (auto& r : routes_) {
        if (r.page) markClosed(r.page);
        r.result.complete(std::any{});
    }
}

void Navigator::showTop() {
    if (!routes_.isEmpty()) {
        stack_->setCurrentWidget(routes_.last().page);
        routes_.last().page->setFocus();
    }
    // What the overlay shows (a dialog, the lock screen) stays above a page
    // that arrives after it.
    overlay_->raise();
    emit stackChanged();
}

int Navigator::depth() const {
    return int(routes_.size());
}

QWidget* Navigator::top() const {
    return routes_.isEmpty() ? nullptr : routes_.last().page.data();
}

QWidget* Navigator::pageAt(int index) const {
    return index >= 0 && index < routes_.size() ? routes_[index].page.data() : nullptr;
}

Navigator* Navigator::of(const QWidget* view) {
    for (auto* w = view; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return nav;
    return nullptr;
}

Navigator* Navigator::rootOf(const QWidget* view) {
    Navigator* found = nullptr;
    for (auto* w = view; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) found = nav;
    return found;
}

}  // namespace fenk::ui

#include "moc_navigator.cpp"
