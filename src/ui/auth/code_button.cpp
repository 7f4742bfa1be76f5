/*
 * A click awaits the page's send action with sending_ set, then reports the outcome in a toast.
 * Success starts countdown(), which takes left_ from 60 to 0 in one-second ticks; a failure skips
 * it, so the user can retry at once. refresh() turns the two fields into the label and the enabled
 * state, so it has to follow each change to them.
 */
#include "ui/auth/code_button.h"

#include "api/errors.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/text_button.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

namespace fenk::ui::auth {

CodeButton::CodeButton(SendCode send, bool autoStart, QWidget* parent)
    : QPushButton(parent), send_(std::move(send)) {
    setObjectName("codeButton");
    setCursor(Qt::PointingHandCursor);
    styleTextButton(this, TextButtonLook::code);
    connect(this, &QPushButton::clicked, this, [this] { launch(this, click()); });
    if (autoStart) countdown();
    refresh();
}

CodeButton::~CodeButton() {
    timer_.cancel();
}

void CodeButton::refresh() {
    if (left_ >= 1)
        setText(i18n::t("components.codeButton.seconds", {{"n", left_}}));
    else
        setText(i18n::t(sending_ ? "components.codeButton.sending" : "components.codeButton.get"));
    setEnabled(left_ == 0 && !sending_);
}

void CodeButton::countdown() {
    // A timer still running would take a second step off left_ each second.
    timer_.cancel();
    left_ = kWaitSeconds;
    timer_ = Clock::I().periodic(1000, this, [this] {
        left_ = std::max(0, left_ - 1);
        if (left_ == 0) timer_.cancel();
        refresh();
    });
    refresh();
}

QCoro::Task<> CodeButton::click() {
    if (left_ > 0 || sending_ || !send_) co_return;
    sending_ = true;
    refresh();
    Alive alive(this);
    QString sentTo;
    std::optional<QString> failure;
    try {
        // The pages' send actions are coroutines, so their StateError for an empty account
        // surfaces at the co_await; its key is translated below.
        auto sending = send_();
        sentTo = co_await std::move(sending);
    } catch (const api::ApiException& e) {
        failure = common::errText(e);
    } catch (const StateError& e) {
        failure = i18n::t(e.key);
    } catch (...) {
        failure = i18n::t("components.codeButton.failed");
    }
    // The button may have been destroyed during the wait, so this comes before any member is
    // touched.
    if (!alive) co_return;
    sending_ = false;
    if (failure) {
        common::toast(this, *failure);
        refresh();
        co_return;
    }
    common::toast(this, sentTo.isEmpty()
                            ? i18n::t("components.codeButton.sentGeneric")
                            : i18n::t("components.codeButton.sentTo", {{"to", sentTo}}));
    countdown();
}

}  // namespace fenk::ui::auth

#include "moc_code_button.cpp"
