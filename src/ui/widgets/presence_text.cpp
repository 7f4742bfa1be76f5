/*
 * Shows one user's presence in an elided label and keeps it current. The poll timer, the app's
 * return to the front, showing the widget and a change of user all lead to refresh(), which starts
 * a look-up through the shared g_fetch unless inProgress_ is set. The answer lands in presence_,
 * and render() turns it into text and colour.
 */
#include "ui/widgets/presence_text.h"
#include "util/detach.h"

#include <QPointer>

#include "engine/app_lifecycle.h"
#include "services/i18n.h"
#include "ui/theme/theme_controller.h"
#include "services/presence.h"

namespace fenk::ui {
namespace {
PresenceText::Fetch g_fetch;
}  // namespace

void PresenceText::setFetch(Fetch fetch) {
    g_fetch = std::move(fetch);
}

bool PresenceText::shownFor(const QString& userID) {
    return presence::shownFor(userID);
}

PresenceText::PresenceText(QString userID, QWidget* parent) : QLabel(parent) {
    setObjectName("presenceText");
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // elided, never widens its row
    timer_ = Clock::I().periodic(kPollMs, this, [this] { refresh(); });
    lifecycleObserver_ = AppLifecycle::I().addObserver([this](AppLifecycleState s) {
        if (s == AppLifecycleState::Resumed) refresh();
    });
    // Renders at once, but its refresh() does nothing yet because the label isn't visible;
    // showEvent() brings the first look-up.
    setUserID(userID);
}

PresenceText::~PresenceText() {
    timer_.cancel();
    // The observer captures this, so it must not outlive the label.
    AppLifecycle::I().removeObserver(lifecycleObserver_);
}

void PresenceText::setUserID(const QString& userID) {
    userID_ = userID;
    presence_.reset();
    ++generation_;  // an answer for the previous user is dropped
    // Lets the new user's look-up start while the old one is still pending.
    inProgress_ = false;
    render();
    refresh();
}

void PresenceText::showEvent(QShowEvent* e) {
    QLabel::showEvent(e);
    refresh();
}

bool PresenceText::visibleNow() const {
    return isVisible() && AppLifecycle::I().state() == AppLifecycleState::Resumed;
}

void PresenceText::refresh() {
    if (!shownFor(userID_) || userID_ == "fenkservice" || inProgress_ || !visibleNow() || !g_fetch)
        return;
    fenk::detach(fetchPresence());
}

QCoro::Task<> PresenceText::fetchPresence() {
    inProgress_ = true;
    const quint64 generation = generation_;
    QPointer<PresenceText> self(this);
    std::optional<Presence> answer;
    try {
        auto task = g_fetch(userID_);
        answer = co_await task;
    } catch (...) {
        // The last shown presence stays until the next poll.
    }
    // The label may be gone after the wait. A stale answer also leaves inProgress_ alone, as the
    // flag now belongs to a newer look-up.
    if (!self || generation != self->generation_) co_return;
    self->inProgress_ = false;
    if (answer) {
        self->presence_ = answer;
        self->render();
    }
}

void PresenceText::render() {
    QString text;
    bool online = false;
    if (!shownFor(userID_)) {
        text.clear();
    } else if (userID_ == "fenkservice") {
        text = i18n::t("components.presenceText.service");
    } else if (presence_) {
        text = presence::presenceLabel(presence_->online, presence_->lastSeen, Clock::I().nowMs(),
                                       presence_->hidden);
        online = presence_->online && !presence_->hidden;
    }
    const QColor color = online ? (onlineColor_.isValid() ? onlineColor_ : TgX::tg(this).accent)
                                : TgX::tg(this).textMuted;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
    // Listeners hear only of changes between empty and non-empty, not of each new wording.
    const bool changed = text.isEmpty() != fullText_.isEmpty();
    fullText_ = text;
    elide();
    if (changed) emit textShown(!text.isEmpty());
}

void PresenceText::elide() {
    // Cuts from fullText_, not from text(), so a wider label gets its letters back.
    setText(fontMetrics().elidedText(fullText_, Qt::ElideRight, width()));
}

void PresenceText::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    elide();
}

}  // namespace fenk::ui

#include "moc_presence_text.cpp"
