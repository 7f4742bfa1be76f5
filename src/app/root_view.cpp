#include "app/root_view.h"

#include <QVBoxLayout>

namespace fenk::app {

RootView::RootView(QWidget* parent) : QWidget(parent) {
    setObjectName("rootView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

}  // namespace fenk::app
