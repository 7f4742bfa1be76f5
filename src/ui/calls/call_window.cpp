/*
 * Keeps a small window that stays on top in step with the call service. The service's changed
 * signal runs refresh(), which rewrites the labels, the buttons and the window's own visibility
 * from the state, while a one-second timer rewrites only the running time. Clicks are passed on as
 * commands, and the checked looks are read back from the service at the next refresh. When the
 * service is destroyed the window deletes itself.
 */
#include "ui/calls/call_window.h"

#include "calls/call_record.h"
#include "calls/call_service.h"
#include "engine/clock.h"
#include "im/session/im_async.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace fenk::ui::calls {

using fenk::calls::CallPhase;
using i18n::t;

namespace call_window {
QString statusText(const fenk::calls::CallService& service, qint64 nowMs) {
    const auto& s = service.state();
    switch (s.phase) {
    case CallPhase::idle: return {};
    case CallPhase::outgoing: return t("call.state.calling");
    case CallPhase::incoming: return t(s.video() ? "call.state.incomingVideo" : "call.state.incomingVoice");
    case CallPhase::connecting: return t("call.state.connecting");
    case CallPhase::active:
        // Whole seconds since the connection: 5000 and 68900 give 63, the fraction dropped. A
        // start below 1 counts as not known yet and leaves the line empty.
        return s.connectedAt < 1 ? QString() : fenk::calls::call_record::callDuration((nowMs - s.connectedAt) / 1000);
    case CallPhase::ended:
        // Order and direction matter: the first two reasons apply to both sides, the next two only
        // to a call made from here. Any other ending gets the general text.
        if (s.reason == QLatin1String("taken")) return t("call.state.taken");
        if (s.reason == QLatin1String("busy")) return t("call.err.busy");
        if (s.outgoing && s.reason == QLatin1String("declined")) return t("call.record.declinedMe");
        if (s.outgoing && s.reason == QLatin1String("missed")) return t("call.record.missedMe");
        return t("call.state.ended");
    }
    return {};
}
}  // namespace call_window

// Qt::Window makes this a window of its own even with a parent, which then still owns it.
CallWindow::CallWindow(fenk::calls::CallService& service, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), service_(&service) {
    setObjectName(QStringLiteral("call-screen"));
    setWindowTitle(t("call.voice"));
    setAutoFillBackground(true);
    // The first rule finds the window by the object name set above, so the two have to change
    // together.
    setStyleSheet(QStringLiteral("#call-screen { background: #1f2229; } QLabel { color: white; }"));
    // The labels and buttons are made without a parent; installing the layouts below makes them
    // children of this window.
    name_ = new QLabel;
    name_->setObjectName(QStringLiteral("call-name"));
    name_->setAlignment(Qt::AlignCenter);
    name_->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 600;"));
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("call-status"));
    status_->setAlignment(Qt::AlignCenter);
    accept_ = button("call-accept", t("call.action.accept"), "#2fb457");
    decline_ = button("call-decline", t("call.action.decline"), "#e5484d");
    mute_ = button("call-mute", t("call.action.mute"), "#3a3f4b");
    speaker_ = button("call-speaker", t("call.action.speaker"), "#3a3f4b");
    camera_ = button("call-camera", t("call.action.camera"), "#3a3f4b");
    toVoice_ = button("call-to-voice", t("call.action.toVoice"), "#3a3f4b");
    hangup_ = button("call-hangup", t("call.action.hangup"), "#e5484d");
    mute_->setCheckable(true);
    speaker_->setCheckable(true);
    camera_->setCheckable(true);
    connect(accept_, &QPushButton::clicked, this, [this] {
        // Passed as a parameter because the lambda object, and any capture in it, is gone by the
        // time the coroutine resumes.
        launch(this, [](CallWindow* w) -> QCoro::Task<> {
            Alive alive(w);
            if (!w->service_) co_return;
            auto answering = w->service_->accept();
            const auto said = co_await std::move(answering);
            // The window may have been deleted during the wait, so alive comes before any use of
            // w.
            if (alive && said) common::toast(w, *said);
        }(this));
    });
    connect(decline_, &QPushButton::clicked, this, [this] {
        if (service_) im_async::spawn(service_->decline());
    });
    connect(hangup_, &QPushButton::clicked, this, [this] {
        if (service_) im_async::spawn(service_->hangup());
    });
    connect(mute_, &QPushButton::clicked, this, [this] {
        if (service_) service_->toggleMute();
    });
    connect(speaker_, &QPushButton::clicked, this, [this] {
        if (service_) service_->toggleSpeaker();
    });
    connect(camera_, &QPushButton::clicked, this, [this] {
        if (service_) service_->toggleCamera();
    });
    connect(toVoice_, &QPushButton::clicked, this, [this] {
        if (service_) service_->toVoice();
    });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    buttons->addStretch(1);
    for (QPushButton* b : {decline_, accept_, mute_, camera_, speaker_, hangup_, toVoice_}) buttons->addWidget(b);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 28, 24, 24);
    column->addWidget(name_);
    column->addWidget(status_);
    column->addStretch(1);
    column->addLayout(buttons);
    resize(420, 260);

    connect(&service, &fenk::calls::CallService::changed, this, &CallWindow::refresh);
    // The signal comes from inside the service's destructor, so deletion is left to the event
    // loop. Until then service_ is null and the handlers do nothing.
    connect(&service, &QObject::destroyed, this, &QObject::deleteLater);
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, [this] {
        // The timer runs for the window's whole life but writes only during an active call, the
        // one phase whose line changes with time alone.
        if (service_ && service_->state().phase == CallPhase::active)
            status_->setText(call_window::statusText(*service_, Clock::I().nowMs()));
    });
    tick->start(1000);
    refresh();
}

// The key becomes the object name and the colour fills the %1 of the style. The :checked rule only
// matters for the buttons the constructor makes checkable.
QPushButton* CallWindow::button(const char* key, const QString& label, const char* color) {
    auto* b = new QPushButton(label);
    b->setObjectName(QString::fromLatin1(key));
    b->setMinimumSize(72, 40);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 20px; padding: 0 12px; }"
                                    "QPushButton:checked { background: white; color: #1f2229; }")
                         .arg(QLatin1String(color)));
    return b;
}

void CallWindow::refresh() {
    if (!service_) {
        hide();
        return;
    }
    fenk::calls::CallService& service = *service_;
    const auto& s = service.state();
    name_->setText(service.peerName.isEmpty() ? s.peer : service.peerName);
    status_->setText(call_window::statusText(service, Clock::I().nowMs()));
    const bool ringing = s.phase == CallPhase::incoming;
    const bool running = s.phase == CallPhase::outgoing || s.phase == CallPhase::connecting || s.phase == CallPhase::active;
    accept_->setVisible(ringing);
    decline_->setVisible(ringing);
    mute_->setVisible(running);
    // A click has already flipped the button by itself, so the service's value is written back
    // here. setChecked() doesn't emit clicked(), so this can't toggle the service again.
    mute_->setChecked(service.muted);
    camera_->setVisible(running && s.video());
    camera_->setChecked(service.camOff);
    toVoice_->setVisible(running && s.video());
    speaker_->setVisible(running && !s.video());
    speaker_->setChecked(service.speakerOn);
    hangup_->setVisible(running);
    hangup_->setText(s.phase == CallPhase::outgoing ? t("call.action.cancel") : t("call.action.hangup"));
    if (!service.error.isEmpty()) {
        // Shown once: the text is cleared straight after, or each later refresh would show it
        // again. This write is why the service isn't taken as const here.
        common::toast(this, service.error);
        service.error.clear();
    }
    // The window stays up in the ended phase so that the reason can be read, and hides only on
    // idle.
    setVisible(s.phase != CallPhase::idle);
}

}  // namespace fenk::ui::calls
