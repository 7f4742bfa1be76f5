#pragma once
// A stack of routes (pages). push() can be awaited for the result the page
// is closed with; pop(), popToFirst() and replace() change the stack; a
// navigator inside a page makes a nested stack (the split view's pane).
// Each navigator has an overlay above its routes.
#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>

#include <any>
#include <memory>
#include <optional>

#include "ui/kit/completer.h"

class QStackedLayout;

namespace fenk::ui {

class Overlay;

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;  // open routes complete with nothing

    // Shows page on top. The navigator owns it from now on.
    void push(QWidget* page);
    // Same, and resolves with the page's result: what it was popped with, or
    // nothing when it left the stack otherwise (popToFirst, replace, closing
    // navigator) or its result has another type.
    template <typename T>
    QCoro::Task<std::optional<T>> pushFor(QWidget* page) {
        // Named, not temporaries: GCC 12 may destroy temporaries of a co_await
        // expression twice.
        Completer<std::any> route = pushRoute(page);
        QCoro::Task<std::any> future = route.future();
        std::any result = co_await std::move(future);
        if (!result.has_value()) co_return std::nullopt;
        if (auto* v = std::any_cast<T>(&result)) co_return std::move(*v);
        co_return std::nullopt;
    }

    // Closes the top page with the result; the first page never leaves.
    bool pop(std::any result = {});
    // Asks the top page first (Page::canClose); back buttons and Escape use this.
    bool maybePop(std::any result = {});
    void popToFirst();
    // Puts page in place of the top page (or as the first one on an empty stack).
    void replace(QWidget* page);

    int depth() const;
    QWidget* top() const;
    QWidget* pageAt(int index) const;
    Overlay* overlay() const { return overlay_; }

    // The nearest navigator holding view (the pane's for a view in the pane).
    static Navigator* of(const QWidget* view);
    // The outermost navigator holding view.
    static Navigator* rootOf(const QWidget* view);

Q_SIGNALS:
    void stackChanged();

private:
    struct Route {
        QPointer<QWidget> page;
        Completer<std::any> result;
    };
    Completer<std::any> pushRoute(QWidget* page);
    void dropRoute(Route route, std::any result);
    void showTop();
    void forget(QObject* gone);
    void abandon();

    QStackedLayout* stack_;
    Overlay* overlay_;
    QList<Route> routes_;
};

}  // namespace fenk::ui
