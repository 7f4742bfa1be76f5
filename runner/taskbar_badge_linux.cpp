// Linux taskbars show the window icon, so the badge is drawn into it.
#include "runner/taskbar_badge.h"

#include "runner/badge_painter.h"

#include <QWidget>

namespace fenk::runner {

struct TaskbarBadge::Impl {
    NativeWindow window;
};

TaskbarBadge::TaskbarBadge(NativeWindow window) : d_(std::make_unique<Impl>(Impl{window})) {}
TaskbarBadge::~TaskbarBadge() = default;

bool TaskbarBadge::Set(int count, const std::string& description) {
    QWidget* window = QWidget::find(static_cast<WId>(d_->window));
    if (!window) return false;
    window->setWindowIcon(programIcon(count));
    window->setAccessibleDescription(QString::fromStdString(description));
    return true;
}

}  // namespace fenk::runner
