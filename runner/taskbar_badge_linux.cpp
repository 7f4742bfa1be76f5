// Linux taskbars show the window icon, so the badge is drawn into it.
#include "runner/taskbar_badge.h"

#include "runner/badge_painter.h"

#include <QWidget>

#include <optional>

namespace fenk::runner {

struct TaskbarBadge::Impl {
    NativeWindow window;
    // The badge text the window icon carries: the count changes with every
    // message a sync brings in, and each new icon is painted in seven sizes on
    // the UI thread, while the text ("99+" for any count above 99) seldom changes.
    std::optional<QString> drawn;
};

TaskbarBadge::TaskbarBadge(NativeWindow window) : d_(std::make_unique<Impl>(Impl{window, std::nullopt})) {}
TaskbarBadge::~TaskbarBadge() = default;

bool TaskbarBadge::Set(int count, const std::string& description) {
    QWidget* window = QWidget::find(static_cast<WId>(d_->window));
    if (!window) return false;
    if (const QString text = badgeText(count); d_->drawn != text) {
        window->setWindowIcon(programIcon(count));
        d_->drawn = text;
    }
    window->setAccessibleDescription(QString::fromStdString(description));
    return true;
}

}  // namespace fenk::runner
