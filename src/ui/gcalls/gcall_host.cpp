/*
 * Turns the service's state into what lies over the wrapped child. Each change signal runs
 * changed(), which first matches the renderers to the current streams, then starts or stops the
 * one-second tick, builds the call's widgets if they are needed, chooses which one to show,
 * refreshes it and places it. Pictures take another path: a renderer's frame callback marks its
 * key as ready and asks for a repaint, and the call screen then pulls the picture through frameOf.
 * The widgets are built together, so a null incoming_ means that none of them exist yet.
 */
#include "ui/gcalls/gcall_host.h"

#include "calls/rtc/rtc_engine.h"
#include "gcalls/gcall_service.h"
#include "ui/gcalls/gcall_grid_view.h"
#include "ui/gcalls/gcall_incoming.h"
#include "ui/gcalls/gcall_mini.h"
#include "ui/gcalls/gcall_screen.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/widgets/common.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace fenk::ui::gcalls {

using fenk::gcalls::GcallPhase;
using fenk::gcalls::GcallService;

namespace {

// Own camera and screen first, then everyone else's streams (by key, so the
// order does not follow the hash).
std::vector<std::pair<QString, rtc::StreamPtr>> streamsOf(const GcallService& s) {
    std::vector<std::pair<QString, rtc::StreamPtr>> out;
    if (s.camOn && s.cam) out.emplace_back(QStringLiteral("me/video"), s.cam);
    if (s.screenOn && s.screen) out.emplace_back(QStringLiteral("me/screen"), s.screen);
    // The hash gives its keys in no fixed order, so they are sorted. Remote keys "b" and "a" with
    // the own camera on come out as "me/video", "a", "b". A null stream is left out, and
    // syncRenderers then drops its renderer too.
    QStringList keys = s.remoteStreams.keys();
    keys.sort();
    for (const QString& key : keys)
        if (const auto stream = s.remoteStreams.value(key)) out.emplace_back(key, stream);
    return out;
}

}  // namespace

GcallHost::GcallHost(GcallService& service, MakeRenderer makeRenderer, QWidget* child, QWidget* parent)
    : QWidget(parent), service_(&service), makeRenderer_(std::move(makeRenderer)), child_(child) {
    setObjectName(QStringLiteral("gcall-host"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
    connect(&service, &GcallService::changed, this, &GcallHost::changed);
    // Run once by hand, because the service may already be ringing or in a call when the host is
    // made and no signal would tell of that.
    changed();
}

// The screens come with the first ring, call or message: start-up builds none.
void GcallHost::build() {
    // incoming_ stands for all the widgets made below, so later calls return here. With the
    // service gone nothing is built, which is why showMessage checks bar_ after calling this.
    if (incoming_ || !service_) return;
    GcallService& service = *service_;
    // This local hides the member of the same name, hence the explicit this-> inside. It gives
    // both screens one way to report a command's failure text.
    auto run = [this](QCoro::Task<std::optional<QString>> command) { this->run(std::move(command)); };
    incoming_ = new GcallIncoming(service, run, this);
    screen_ = new GcallScreen(
        service, [this](const QString& key) { return frameOf(key); }, [this](const QString& key) { return ready(key); },
        run, this);
    mini_ = new GcallMini(this, service);
    bar_ = new QLabel(this);
    bar_->setObjectName(QStringLiteral("gcall-message"));
    bar_->setAlignment(Qt::AlignCenter);
    bar_->setWordWrap(true);
    bar_->setFont(uiFont(14));
    bar_->setStyleSheet(QStringLiteral("QLabel { background: rgba(32,33,36,235); color: white; border-radius: 10px;"
                                       " padding: 10px 16px; }"));
    // The bar can lie over the call's buttons, so clicks must pass through it.
    bar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* w : {static_cast<QWidget*>(incoming_), static_cast<QWidget*>(screen_), static_cast<QWidget*>(mini_),
                       static_cast<QWidget*>(bar_)})
        w->hide();
}

GcallHost::~GcallHost() {
    ticker_.cancel();
    // The renderers' frame callbacks point at this host.
    for (auto& [key, renderer] : renderers_) {
        renderer->onFrame = nullptr;
        renderer->setStream(nullptr);
    }
}

QWidget* GcallHost::mini() const {
    return mini_;
}

QStringList GcallHost::rendered() const {
    QStringList out;
    for (const auto& [key, renderer] : renderers_) out << key;
    return out;
}

QImage GcallHost::frameOf(const QString& key) const {
    // A null image stands for "no picture yet", also when a renderer exists but has not delivered
    // its first frame.
    if (!ready_.contains(key)) return {};
    const auto it = renderers_.find(key);
    return it == renderers_.end() ? QImage() : it->second->frame();
}

void GcallHost::syncRenderers() {
    if (!service_) return;
    const auto streams = streamsOf(*service_);
    for (auto it = renderers_.begin(); it != renderers_.end();) {
        const bool kept = std::any_of(streams.begin(), streams.end(), [&](const auto& s) { return s.first == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        // Forgetting the key makes a stream that later returns under it wait for a first frame
        // again. The callback is cleared before the stream is let go, so nothing can mark the key
        // as ready once more on the way out.
        ready_.remove(it->first);
        it->second->onFrame = nullptr;
        it->second->setStream(nullptr);
        it = renderers_.erase(it);
    }
    for (const auto& [key, stream] : streams) {
        auto found = renderers_.find(key);
        if (found != renderers_.end()) {
            // A renderer is kept while its key lasts; only its stream changes.
            if (found->second->stream() != stream) found->second->setStream(stream);
            continue;
        }
        if (!makeRenderer_) continue;
        std::unique_ptr<rtc::VideoRenderer> renderer;
        try {
            renderer = makeRenderer_();
        } catch (...) {
            continue;  // no renderer: the tile shows the avatar
        }
        if (!renderer) continue;
        rtc::VideoRenderer* r = renderer.get();
        // Ready once it shows a picture: until then the tile keeps the
        // avatar and a shared screen does not take the stage.
        r->onFrame = [this, key = key] {
            // The first frame changes what the tiles show, so the whole call is refreshed. Later
            // frames only repaint the grid, and only while the screen is visible: of 30 frames,
            // one refreshes and 29 at most repaint.
            const bool first = !ready_.contains(key);
            ready_.insert(key);
            if (first) repaintCall();
            else if (screen_ && screen_->isVisible()) screen_->grid()->viewport()->update();
        };
        // Only the own camera is mirrored. Keys ending in "/screen", the own one included, are not
        // set to cover, so a shared screen is not cropped.
        r->setMirror(key == QLatin1String("me/video"));
        r->setCover(!key.endsWith(QLatin1String("/screen")));
        // The stream is set after the callback and the flags, so that its first frame already
        // finds them. The check that follows catches a renderer that holds a picture at once
        // without having called back.
        r->setStream(stream);
        if (!r->frame().isNull()) ready_.insert(key);
        renderers_.emplace(key, std::move(renderer));
    }
}

void GcallHost::changed() {
    if (!service_) return;
    GcallService& s = *service_;
    syncRenderers();
    if (s.phase == GcallPhase::active) {
        // changed() can run many times during a call. Starting the timer again each time would
        // keep putting off the next tick.
        if (!ticker_.isActive()) ticker_ = Clock::I().periodic(1000, this, [this] { repaintCall(); });
    } else {
        ticker_.cancel();
    }
    // With no call and no error there is nothing to build. Once the widgets exist this no longer
    // returns, as the idle phase still has to hide them.
    if (!incoming_ && s.phase == GcallPhase::idle && s.error.isEmpty()) return;
    build();
    if (!s.error.isEmpty()) {
        // Shown once: the service's text is taken, not watched.
        const QString text = s.error;
        s.error.clear();
        showMessage(text);
    }
    const bool incoming = s.phase == GcallPhase::incoming;
    // The ended phase counts as a call, so the screen stays up with its last status. At most one
    // of the three widgets is shown: ringing excludes a call, and minimized chooses between screen
    // and mini.
    const bool call = s.phase == GcallPhase::joining || s.phase == GcallPhase::active || s.phase == GcallPhase::ended;
    incoming_->setVisible(!covered_ && incoming);
    screen_->setVisible(!covered_ && call && !s.minimized);
    mini_->setVisible(!covered_ && call && s.minimized);
    // Both calls below look at isVisible(), so they must follow the visibility changes above.
    repaintCall();
    place();
}

void GcallHost::repaintCall() {
    if (!incoming_) return;
    if (incoming_->isVisible()) incoming_->refresh();
    if (screen_->isVisible()) screen_->refresh();
    if (mini_->isVisible()) mini_->update();
}

void GcallHost::showMessage(const QString& text) {
    build();
    if (!bar_) return;
    bar_->setText(text);
    bar_->show();
    place();
    // A newer message gets its own time; the older one's timer must not hide it.
    barTimer_.cancel();
    barTimer_ = Clock::I().singleShot(common::toastLifetimeMs(text), this, [this] { bar_->hide(); });
}

void GcallHost::run(QCoro::Task<std::optional<QString>> command) {
    // The lambda captures nothing: the host and the task are parameters, which live in the
    // coroutine's frame, while captures would die with the lambda. The host may be destroyed
    // during the await, so alive is tested before self is used.
    launch(this, [](GcallHost* self, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<> {
        Alive alive(self);
        const std::optional<QString> said = co_await task;
        if (alive && said && !said->isEmpty()) self->showMessage(*said);
    }(this, std::move(command)));
}

void GcallHost::setCovered(bool on) {
    if (covered_ == on) return;
    covered_ = on;
    changed();
}

void GcallHost::dragBy(QPoint delta) {
    // place() clamps the stored offset itself, so dragging past an edge builds up no slack that
    // would have to be dragged back first.
    offset_ += delta;
    place();
}

void GcallHost::place() {
    if (!incoming_) return;
    incoming_->setGeometry(rect());
    screen_->setGeometry(rect());
    // Each raise() puts a widget on top of the earlier ones, so the order here is the stacking
    // order: call screens, mini window, message bar.
    if (incoming_->isVisible()) incoming_->raise();
    if (screen_->isVisible()) screen_->raise();
    const QSize size = mini_->size();
    // Kept inside the window: the drag is clamped to what the window allows.
    const int maxLeft = std::max(0, width() - kMiniRight - size.width());
    const int maxDown = std::max(0, height() - kMiniTop - size.height());
    // The offset is measured from the resting place near the top right. In a 400 by 800 window
    // with an 84 by 64 mini, maxLeft is 304 and maxDown 594, so its left edge runs from 0 to 316
    // and its top from 0 to 736. The zero floors above keep the lower bound from passing the upper
    // one in a tiny window, which std::clamp does not allow.
    offset_.setX(std::clamp(offset_.x(), -maxLeft, kMiniRight));
    offset_.setY(std::clamp(offset_.y(), -kMiniTop, maxDown));
    mini_->move(width() - kMiniRight + offset_.x() - size.width(), kMiniTop + offset_.y());
    if (mini_->isVisible()) mini_->raise();
    if (bar_->isVisible()) {
        const int w = std::min(width() - 32, 420);
        // The width is fixed before adjustSize(), because the height of wrapped text depends on
        // it. A 500 wide window gives 420 and a left edge at 40.
        bar_->setFixedWidth(std::max(0, w));
        bar_->adjustSize();
        bar_->move((width() - bar_->width()) / 2, height() - bar_->height() - 24);
        bar_->raise();
    }
}

void GcallHost::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

}  // namespace fenk::ui::gcalls

#include "moc_gcall_host.cpp"
