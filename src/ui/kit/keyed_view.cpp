/*
 * Swaps the single child in its layout when the key changes, retiring the old view before the
 * builder runs.
 */
#include "ui/kit/keyed_view.h"

#include <QVBoxLayout>

#include "ui/kit/lifetime.h"

namespace fenk::ui {

KeyedView::KeyedView(Builder builder, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void KeyedView::setKey(const QVariant& key) {
    // Without hasKey_, a first key that is an invalid QVariant would equal the default key_ and
    // build nothing.
    if (hasKey_ && key == key_) return;
    key_ = key;
    hasKey_ = true;
    rebuild();
}

void KeyedView::rebuild() {
    if (child_) {
        // Deletion waits for the event loop; the mark makes isOpen() false at once.
        markClosed(child_);
        layout()->removeWidget(child_);
        child_->hide();
        child_->deleteLater();
    }
    child_ = builder_ ? builder_(key_) : nullptr;
    if (child_) {
        layout()->addWidget(child_);
        child_->show();
    }
    emit rebuilt(child_);
}

}  // namespace fenk::ui

#include "moc_keyed_view.cpp"
