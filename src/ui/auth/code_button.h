#pragma once
// The "get code" button at the end of a code field: runs the page's send
// action, tells where the code went, then refuses new requests for 60 s with
// a visible countdown. One request at a time per button.
#include <qcoro/qcorotask.h>
#include <QPushButton>

#include <functional>

#include "engine/clock.h"

namespace fenk::ui::auth {

// Sends a code; yields where it went ("" when the server did not say).
using SendCode = std::function<QCoro::Task<QString>()>;

class CodeButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kWaitSeconds = 60;

    // autoStart: a code was just sent by someone else (the server, at a
    // second sign-in step), so the countdown starts at once.
    explicit CodeButton(SendCode send, bool autoStart = false, QWidget* parent = nullptr);
    ~CodeButton() override;

    int secondsLeft() const { return left_; }
    bool sending() const { return sending_; }

private:
    QCoro::Task<> click();
    void countdown();
    void refresh();

    SendCode send_;
    int left_ = 0;
    bool sending_ = false;
    TimerHandle timer_;
};

}  // namespace fenk::ui::auth
