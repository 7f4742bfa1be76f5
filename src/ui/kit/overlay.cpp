/*
 * Stacks full-size entries over a host widget and decides whether the mouse reaches the page
 * below. insert() and remove() edit entries_, an entry destroyed elsewhere drops out through its
 * destroyed signal, and restack() turns the list into sibling order and the mouse setting. The
 * guards in entries_ can turn null between calls, so restack() prunes before it uses them
 * unchecked.
 */
#include "ui/kit/overlay.h"

#include <QApplication>
#include <QEvent>

#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"

namespace fenk::ui {

Overlay::Overlay(QWidget* host) : QWidget(host) {
    setObjectName("overlay");
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setGeometry(host->rect());
    host->installEventFilter(this);
    raise();
}

Overlay::~Overlay() {
    // Entries die with us; their destroyed signals must not reach a half-gone overlay.
    for (QObject* child : children()) disconnect(child, nullptr, this, nullptr);
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            for (const auto& e : entries_)
                if (e.widget) e.widget->setGeometry(rect());
        } else if (event->type() == QEvent::ChildAdded) {
            raise();  // stay above routes added after us
        }
    }
    // The host still has to handle these events itself, so nothing is filtered out.
    return false;
}

void Overlay::insert(QWidget* entry, Layer layer) {
    prune();
    Entry e{entry, layer, nullptr};
    // Must be read before setFocus() below moves the focus; remove() gives it back. Toasts leave
    // the focus alone.
    if (layer != Layer::Toast) e.focusBefore = QApplication::focusWidget();
    entry->setParent(this);
    entry->setGeometry(rect());
    if (layer == Layer::Toast) entry->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    entries_.append(e);
    connect(entry, &QObject::destroyed, this, [this](QObject* gone) {
        // Guards still point at a widget while it is being destroyed.
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [gone](const Entry& e) { return e.widget.data() == gone; }),
                       entries_.end());
        restack();
    });
    restack();
    entry->show();
    if (layer != Layer::Toast) entry->setFocus(Qt::PopupFocusReason);
}

void Overlay::remove(QWidget* entry) {
    if (!entry) return;
    QPointer<QWidget> restore;
    // Copy the guard now, because the erase below drops the record that holds it.
    for (const auto& e : entries_)
        if (e.widget == entry) restore = e.focusBefore;
    markClosed(entry);
    // The deferred deletion would otherwise fire destroyed and restack a second time.
    disconnect(entry, nullptr, this, nullptr);
    entry->hide();
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [entry](const Entry& e) { return e.widget == entry; }),
                   entries_.end());
    entry->deleteLater();
    restack();
    // The earlier widget may have been deleted or closed while the entry was up.
    if (restore && isOpen(restore)) restore->setFocus(Qt::PopupFocusReason);
}

void Overlay::prune() {
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.widget; }),
        entries_.end());
}

void Overlay::restack() {
    prune();
    // A stable sort keeps insertion order within a layer, and the last one raised ends on top:
    // modal A, toast T, then modal B become A, B, T.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.layer < b.layer; });
    for (const auto& e : entries_) e.widget->raise();
    // With no open modal or lock entry left, clicks fall through to the page again.
    setAttribute(Qt::WA_TransparentForMouseEvents, !hasModal());
    raise();
}

bool Overlay::hasModal() const {
    for (const auto& e : entries_)
        if (e.widget && e.layer != Layer::Toast && isOpen(e.widget)) return true;
    return false;
}

QList<QWidget*> Overlay::entries(Layer layer) const {
    QList<QWidget*> out;
    for (const auto& e : entries_)
        if (e.widget && e.layer == layer) out.append(e.widget);
    return out;
}

Overlay* Overlay::of(const QWidget* view) {
    auto* nav = Navigator::rootOf(view);
    return nav ? nav->overlay() : nullptr;
}

}  // namespace fenk::ui

#include "moc_overlay.cpp"
