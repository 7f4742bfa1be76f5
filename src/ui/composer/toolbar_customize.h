#pragma once
// The dialog in which the user arranges the composer's tools: the tools on
// the bar and those in the "more" menu, reordered by dragging and moved
// between the two lists; every change is applied and saved at once.
#include <qcoro/qcorotask.h>
#include <QWidget>

namespace fenk::ui {

class ToolbarToolList;

class ToolbarCustomize : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthPx = 420;
    explicit ToolbarCustomize(QWidget* parent = nullptr);
    ToolbarToolList* barList() const { return bar_; }
    ToolbarToolList* moreList() const { return more_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void follow();

    ToolbarToolList* bar_;
    ToolbarToolList* more_;
};

// Opens the dialog over context; completes when it closes.
QCoro::Task<void> showToolbarCustomize(const QWidget* context);

}  // namespace fenk::ui
