/*
 * Records voice notes for a composer and shows a row with the running time over its text field. A
 * start first waits for microphone access, then opens a temporary file and starts a timer; the
 * timer, the send button and the cancel paths all end in stopRec, which resets the state at once
 * and leaves the file to a coroutine. That coroutine either deletes the file or hands it to the
 * composer's onVoice callback. Both coroutines can outlive the object, so they check a guarded
 * pointer after each wait before touching members.
 */
#include "ui/composer/voice/composer_voice.h"

#include "media/media_rules.h"
#include "media/temp_path.h"
#include "media/voice_recorder.h"
#include "services/i18n.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace fenk::ui {

// The row shown in place of the text field while recording.
class RecordingRow : public QWidget {
public:
    RecordingRow(ComposerVoice& voice, Composer& composer) : voice_(voice) {
        setObjectName("recordingRow");
        setFixedHeight(96);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(20, 0, 16, 0);
        line->setSpacing(12);
        dot_ = new QWidget;
        dot_->setFixedSize(14, 14);
        time_ = new QLabel;
        time_->setObjectName("recordingTime");
        QFont figures = uiFont(16, 600);
        figures.setStyleHint(QFont::Monospace);
        time_->setFont(figures);
        label_ = new QLabel(i18n::t("chat.recording"));
        label_->setFont(uiFont(14));
        cancel_ = new QPushButton(i18n::t("common.cancel"));
        cancel_->setObjectName("recordingCancel");
        cancel_->setFlat(true);
        cancel_->setFocusPolicy(Qt::NoFocus);
        cancel_->setCursor(Qt::PointingHandCursor);
        send_ = new QPushButton(i18n::t("app.chat.composer.sendVoice"));
        send_->setObjectName("recordingSend");
        send_->setFocusPolicy(Qt::NoFocus);
        send_->setCursor(Qt::PointingHandCursor);
        send_->setMinimumHeight(36);
        send_->setFont(uiFont(14, 600));
        line->addWidget(dot_);
        line->addWidget(time_);
        line->addWidget(label_);
        line->addStretch(1);
        line->addWidget(cancel_);
        line->addWidget(send_);
        QObject::connect(cancel_, &QPushButton::clicked, this, [this] { voice_.cancelRec(); });
        QObject::connect(send_, &QPushButton::clicked, this, [this] { voice_.stopRec(); });
        (void)composer;
        // Colours and the first time text are set last because both need the child widgets made
        // above.
        restyle();
        setSeconds(0);
    }
    void setSeconds(int s) { time_->setText(media::durationLabel(s)); }
    void restyle() {
        const Tg& tg = TgX::tg(this);
        // A radius of 7 on the 14 px square turns the dot into a circle.
        dot_->setStyleSheet(QStringLiteral("background:%1;border-radius:7px").arg(tg.danger.name()));
        time_->setStyleSheet(QStringLiteral("color:%1").arg(tg.textMain.name()));
        label_->setStyleSheet(QStringLiteral("color:%1").arg(tg.textMuted.name()));
        cancel_->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0 12px;color:%1}").arg(tg.danger.name()));
        send_->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:8px;padding:0 18px;background:%1;color:%2}")
                                 .arg(tg.accent.name(), tg.onAccent.name()));
    }
protected:
    // Accepting Escape keeps it from going on to the parent widgets; other keys take the base
    // class's usual path.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            voice_.cancelRec();
            e->accept();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TgX::tg(this).bg);
    }
private:
    ComposerVoice& voice_;
    QWidget* dot_;
    QLabel* time_;
    QLabel* label_;
    QPushButton* cancel_;
    QPushButton* send_;
};

// The composer is the QObject parent and so deletes this object. The object name is what of()
// searches for; without it each call would make another recorder.
ComposerVoice::ComposerVoice(Composer& composer)
    : QObject(&composer), composer_(composer), recorder_(media::makeVoiceRecorder()) {
    setObjectName("composerVoice");
}

ComposerVoice::~ComposerVoice() {
    // The timer's callback captures this, so it must not fire once the object is gone.
    timer_.cancel();
}

ComposerVoice& ComposerVoice::of(Composer& composer) {
    if (auto* v = composer.findChild<ComposerVoice*>("composerVoice", Qt::FindDirectChildrenOnly)) return *v;
    return *new ComposerVoice(composer);
}

// Below 1000 ms the result is 0, which stopping() reads as "discard". Otherwise it rounds to whole
// seconds: 1499 gives 1, 1500 gives 2, and 60700 would give 61 but is held at 60.
int ComposerVoice::lengthOf(qint64 ms) {
    if (ms < kMinMs) return 0;
    const int rounded = int(std::round(double(ms) / 1000.0));  // halves away from zero
    return std::clamp(rounded, 1, kMaxSeconds);
}

void ComposerVoice::startRec() {
    // starting_ covers the wait for the access answer, when recording_ is still false; a second
    // click in that time would otherwise start a second request.
    if (starting_ || recording_) return;
    launch(&composer_, starting());
}

QCoro::Task<> ComposerVoice::starting() {
    starting_ = true;
    QPointer<ComposerVoice> self(this);
    auto asking = recorder_->access();
    const auto access = co_await std::move(asking);
    if (!self) co_return;
    // Cleared before the answer is examined, so that a refusal or a failed start leaves the user
    // free to try again.
    starting_ = false;
    if (access != media::VoiceRecorder::Access::granted) {
        if (isOpen(&composer_))
            common::toast(&composer_, i18n::t(access == media::VoiceRecorder::Access::noDevice
                                                  ? "app.chat.composer.noMic"
                                                  : "app.chat.composer.micDenied"));
        co_return;
    }
    path_ = media::tempPath(QStringLiteral("m4a"));
    if (!recorder_->start(path_)) {
        common::toast(&composer_, i18n::t("app.chat.composer.micFailed"));
        co_return;
    }
    recording_ = true;
    // cancelRec sets this flag even when nothing is being recorded, so a leftover value has to be
    // cleared or the new note would be thrown away.
    cancelled_ = false;
    startMs_ = Clock::I().nowMs();
    seconds_ = 0;
    showRow();
    timer_ = Clock::I().periodic(kTickMs, this, [this] { tick(); });
}

void ComposerVoice::showRow() {
    row_ = new RecordingRow(*this, composer_);
    composer_.setFieldCover(row_);
}

void ComposerVoice::tick() {
    if (!recording_) return;
    // The time comes from the clock and not from counting ticks, so late ticks do not make it
    // drift. With four ticks a second, the label is rewritten only when the whole second changes.
    const int s = int((Clock::I().nowMs() - startMs_) / 1000);
    if (s != seconds_) {
        seconds_ = s;
        if (row_) row_->setSeconds(s);
    }
    // The limit ends the recording the way the send button does, so the note is sent and not
    // dropped.
    if (s >= kMaxSeconds) stopRec();
}

// Does nothing unless a recording runs, so a click and the time limit arriving together end it
// only once. The flag and the elapsed time are read here and passed on by value, since a new
// recording may overwrite the members while the recorder finishes; that finishing time is not
// counted either.
void ComposerVoice::stopRec() {
    if (!recording_) return;
    timer_.cancel();
    const bool cancelled = cancelled_;
    const qint64 elapsed = Clock::I().nowMs() - startMs_;
    recording_ = false;
    row_ = nullptr;
    composer_.setFieldCover(nullptr);
    launch(&composer_, stopping(cancelled, elapsed));
}

void ComposerVoice::cancelRec() {
    cancelled_ = true;
    stopRec();
}

QCoro::Task<> ComposerVoice::stopping(bool cancelled, qint64 elapsedMs) {
    QPointer<ComposerVoice> self(this);
    auto finishing = recorder_->stop();
    const std::optional<QString> file = co_await std::move(finishing);
    // Without a file there is nothing to send or delete.
    if (!self || !file) co_return;
    if (cancelled) {
        QFile::remove(*file);
        co_return;
    }
    const int seconds = lengthOf(elapsedMs);
    if (seconds > 0) {
        // The file stays on disk here, as the receiver gets its path; the other outcomes below and
        // above delete it.
        if (composer_.args().onVoice) composer_.args().onVoice(VoiceNote{*file, seconds});
        co_return;
    }
    QFile::remove(*file);
    if (isOpen(&composer_)) common::toast(&composer_, i18n::t("chat.talkTooShort"));
}

void installComposerVoice() {
    ComposerExtensions& ext = composerExtensions();
    ext.startRecording = [](Composer& c) { ComposerVoice::of(c).startRec(); };
    // Looks for an existing object instead of calling of(), so merely asking does not create a
    // recorder; none means not recording.
    ext.recording = [](const Composer& c) {
        auto* v = c.findChild<ComposerVoice*>("composerVoice", Qt::FindDirectChildrenOnly);
        return v && v->recording();
    };
    ext.cancelRecording = [](Composer& c) { ComposerVoice::of(c).cancelRec(); };
}

}  // namespace fenk::ui

#include "moc_composer_voice.cpp"
