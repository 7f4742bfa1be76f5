#pragma once
// Keeps the keyboard with the composer: a plain click on the message list,
// coming back to the application and picking a chat give the focus back,
// unless text is selected in the list or another text field has the focus.
#include "engine/clock.h"
#include "ui/nav/keep_typing.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

class QWidget;

namespace fenk::keep_typing {

// A press and release further apart than this is a drag (a text selection).
constexpr int kDragSlop = 18;
constexpr int kRefocusDelayMs = 300;

// True when an editable text field has the keyboard focus.
bool inTextField();

class KeepTyping : public QObject {
    Q_OBJECT
public:
    // Watches clicks on list (its viewport) without taking them.
    KeepTyping(QWidget* list, std::function<void()> refocus, std::function<bool()> hasSelection);
    ~KeepTyping() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refocusSoon();

    QWidget* list_;
    std::function<void()> refocus_;
    std::function<bool()> hasSelection_;
    std::optional<QPoint> pressAt_;
    TimerHandle timer_;
    int lifecycleObserver_ = -1;
};

}  // namespace fenk::keep_typing
