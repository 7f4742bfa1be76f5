/*
 * Records closing as a dynamic property on the widget; isOpen() looks for it up the parent chain,
 * and the coroutine helpers test it after each wait.
 */
#include "ui/kit/lifetime.h"

#include <QDebug>
#include <QTimer>

#include "ui/widgets/common.h"

namespace fenk::ui {
namespace {
constexpr char kClosed[] = "_fenkClosed";

// Both parameters are held by value because the coroutine can outlive its caller.
QCoro::Task<> runLaunched(QPointer<QWidget> view, QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const ViewClosed&) {
    } catch (...) {
        const QString text = common::errText(std::current_exception());
        if (isOpen(view))
            common::toast(view, text);
        else
            qWarning().noquote() << "action of a closed view failed:" << text;
    }
}
}  // namespace

void markClosed(QWidget* view) {
    if (view) view->setProperty(kClosed, true);
}

bool isOpen(const QObject* view) {
    if (!view) return false;
    // Closing marks only the page or dialog itself, so a widget inside it learns of it through its
    // parents.
    for (const QObject* o = view; o; o = o->parent())
        if (o->property(kClosed).toBool()) return false;
    return true;
}

QCoro::Task<> after(const QObject* view, qint64 ms) {
    Alive alive(view);
    co_await Clock::I().delay(ms);
    if (!alive) throw ViewClosed{};
}

void launch(QWidget* view, QCoro::Task<> task) {
    runLaunched(view, std::move(task));
}

void afterFrame(QObject* view, std::function<void()> fn) {
    QPointer<QObject> guard(view);
    // The context object drops the call if the view is destroyed; isOpen() covers one closed but
    // not yet deleted.
    QTimer::singleShot(0, view, [guard, fn = std::move(fn)] {
        if (isOpen(guard)) fn();
    });
}

}  // namespace fenk::ui
