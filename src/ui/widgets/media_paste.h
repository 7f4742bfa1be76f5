#pragma once
// Lets a composer take pictures from the clipboard: the paste key first asks
// onPaste, and what it declines goes to the ordinary text paste.
#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>

namespace fenk::ui {

class MediaPaste : public QWidget {
    Q_OBJECT
public:
    using OnPaste = std::function<QCoro::Task<bool>()>;
    MediaPaste(OnPaste onPaste, QWidget* child, QWidget* parent = nullptr);
    QCoro::Task<> paste();

private:
    OnPaste onPaste_;
};

}  // namespace fenk::ui
