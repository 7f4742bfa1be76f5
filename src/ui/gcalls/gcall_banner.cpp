/*
 * Keeps the last known call of one group and shows it as a strip unless this device is in that
 * call. Server answers pass through load() and setCall() to follow(), which decides visibility and
 * the spoken text; the service's changed signal goes straight to follow(), without a request.
 * Construction, the timer, an event for this group and a join that returned a message each start a
 * load. Painting reads call_ and the service afresh, so a repaint is enough after either changes.
 */
#include "ui/gcalls/gcall_banner.h"

#include "gcalls/gcall_service.h"
#include "services/i18n.h"
#include "ui/gcalls/gcall_glyphs.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/widgets/common.h"

#include <QMouseEvent>
#include <QPainter>

namespace fenk::ui::gcalls {

using fenk::gcalls::GcallPhase;
using fenk::gcalls::GcallService;
using fenk::gcalls::GcallView;

namespace {
const QColor kGreen = QColor::fromRgba(0xFF22B35E);
const QColor kGrey = QColor::fromRgba(0xFF5C6773);
}  // namespace

GcallBanner::GcallBanner(QString groupID, QString groupName, std::optional<QString> groupFace, GcallService& service,
                         QWidget* parent)
    : QWidget(parent), groupID_(std::move(groupID)), groupName_(std::move(groupName)),
      groupFace_(std::move(groupFace)), service_(&service) {
    setObjectName(QStringLiteral("gcall-banner"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    setVisible(false);
    connect(&service, &GcallService::changed, this, &GcallBanner::follow);
    connect(&service, &GcallService::groupEvent, this, [this](const QString& gid) {
        if (gid == groupID_) load();
    });
    // While the call is this device's own the banner is hidden, so the periodic request is
    // skipped.
    refresh_ = Clock::I().periodic(kRefreshMs, this, [this] {
        if (!mine()) load();
    });
    load();
}

bool GcallBanner::mine() const {
    if (!service_) return false;
    const GcallService& s = *service_;
    // entering counts as well as the two phases, so the banner also hides when that flag is set
    // outside them.
    const bool holding = s.phase == GcallPhase::joining || s.phase == GcallPhase::active || s.entering;
    return holding && s.groupID == groupID_;
}

bool GcallBanner::onOtherDevice() const {
    if (!service_ || !call_ || !service_->deps() || !service_->deps()->me) return false;
    const GcallService& s = *service_;
    const QString me = s.deps()->me();
    if (me.isEmpty()) return false;
    // Either sign is enough: the call lists this account as a peer, or the service names this very
    // call as the one held elsewhere.
    if (!call_->peer(me) && s.elsewhereCall != call_->callID) return false;
    // A rejoin offer for the same call on this device overrides both signs, so the banner stays
    // green with its head count.
    return !(s.rejoin && s.callID == call_->callID);
}

QString GcallBanner::text() const {
    if (!call_) return {};
    if (onOtherDevice()) return i18n::t("gcall.otherDevice");
    return i18n::t("gcall.banner.text", {{"n", call_->people()}});
}

QString GcallBanner::pillText() const {
    return i18n::t("gcall.banner.join");
}

void GcallBanner::load() {
    if (!service_ || !service_->deps() || !service_->deps()->api) return;
    // Numbers the requests so that a slow answer cannot replace a newer one: if load 2 starts
    // while load 1 is waiting, answer 1 finds seq_ at 2 and is dropped.
    const int seq = ++seq_;
    launch(this, [](GcallBanner* self, std::shared_ptr<fenk::gcalls::GcallApi> api, QString gid,
                    int asked) -> QCoro::Task<> {
        // Taken before the await and tested before self is touched again, because the chat may
        // close while the request runs.
        Alive alive(self);
        fenk::gcalls::GcallGroup group;
        try {
            auto asking = api->group(gid);
            group = co_await asking;
        } catch (...) {
            co_return;  // a failed load keeps what is shown
        }
        if (!alive || asked != self->seq_) co_return;
        self->setCall(group.call);
    }(this, service_->deps()->api, groupID_, seq));
}

void GcallBanner::setCall(std::optional<GcallView> call) {
    call_ = std::move(call);
    follow();
}

// Hiding leaves call_ in place, so the banner can return without a request once this device has
// left the call. Name and tooltip are emptied while hidden.
void GcallBanner::follow() {
    const bool shown = call_ && !mine();
    const QString said = shown ? text() : QString();
    setAccessibleName(said);
    setToolTip(said);
    setVisible(shown);
    update();
}

void GcallBanner::join() {
    if (!service_ || !call_) return;
    // The call and the group's data are passed by value, since a load may replace call_ while the
    // join is waiting.
    launch(this, [](GcallBanner* self, GcallService* service, GcallView call, QString gid, QString name,
                    std::optional<QString> face) -> QCoro::Task<> {
        Alive alive(self);
        auto joining = service->join(call.callID, gid, call.media, face, name);
        const std::optional<QString> said = co_await joining;
        // No text means nothing to report. With a text, the group is asked again, so the banner
        // shows the call as the server has it after that attempt.
        if (!alive || !said) co_return;
        common::toast(self, *said);
        self->load();
    }(this, service_.data(), *call_, groupID_, groupName_, groupFace_));
}

void GcallBanner::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing outside the banner cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) join();
}

void GcallBanner::paintEvent(QPaintEvent*) {
    if (!call_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = onOtherDevice() ? kGrey : kGreen;
    p.fillRect(rect(), fill);
    const bool video = call_->media == QLatin1String("video");
    paintCallGlyph(p, video ? CallGlyph::camera : CallGlyph::handset, QRectF(14, (height() - 20) / 2.0, 20, 20),
                   Qt::white);
    // The pill at the right, then the line in what is left.
    const QFont pillFont = uiFont(13, 600);
    const QString pill = pillText();
    // 12 px of padding on each side of the label: a 60 px text makes an 84 px pill.
    const int pillW = QFontMetrics(pillFont).horizontalAdvance(pill) + 24;
    const QRectF pillBox(width() - 12 - pillW, (height() - 26) / 2.0, pillW, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(pillBox, 13, 13);
    p.setFont(pillFont);
    // The pill's text takes the banner's fill, so it turns grey together with it.
    p.setPen(fill);
    p.drawText(pillBox, Qt::AlignCenter, pill);
    const QFont lineFont = uiFont(14, 500);
    p.setFont(lineFont);
    p.setPen(Qt::white);
    // The line starts 10 px after the glyph, which ends at 34. In a 360 px banner with an 84 px
    // pill, the pill begins at 264 and the line gets 264 - 12 - 44 = 208 px; the max keeps a
    // narrow banner from giving a negative width.
    const QRectF line(44, 0, std::max(0.0, pillBox.left() - 12 - 44), height());
    p.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(lineFont).elidedText(text(), Qt::ElideRight, int(line.width())));
}

}  // namespace fenk::ui::gcalls

#include "moc_gcall_banner.cpp"
