/*
 * Starts group calls and paints the round button that offers them. A click opens a two-entry menu,
 * the chosen entry's id goes to choose() as the media, and choose() launches startGroupCall, which
 * asks the service and toasts any text it returns. Both waits, for the menu and for the service,
 * can outlast the widget, so an Alive guard is taken before each and tested after it.
 */
#include "ui/gcalls/gcall_entry.h"

#include "gcalls/gcall_service.h"
#include "services/i18n.h"
#include "ui/gcalls/gcall_glyphs.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

#include <QPainter>

namespace fenk::ui::gcalls {

using fenk::gcalls::GcallService;

QCoro::Task<> startGroupCall(QWidget* context, GcallService& service, QString groupID, QString media,
                             std::optional<QString> groupFace, QString groupName) {
    Alive alive(context);
    auto starting = service.start(std::move(groupID), std::move(media), std::move(groupFace), std::move(groupName));
    const std::optional<QString> said = co_await starting;
    // A missing text and an empty one both mean that there is nothing to show.
    if (alive && said && !said->isEmpty()) common::toast(context, *said);
}

GcallButton::GcallButton(QString groupID, QString groupName, std::optional<QString> groupFace, GcallService& service,
                         QWidget* parent)
    : QAbstractButton(parent), groupID_(std::move(groupID)), groupName_(std::move(groupName)),
      groupFace_(std::move(groupFace)), service_(&service) {
    setObjectName(QStringLiteral("chat-gcall"));
    setToolTip(i18n::t("gcall.menu.title"));
    setAccessibleName(i18n::t("gcall.menu.title"));
    setCursor(Qt::PointingHandCursor);
    // At 40 by 40, paintEvent's insets give a 36 px hover disc and an 18 px glyph.
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Read at each click, so the menu's icons match the theme in use when it opens.
        const QColor ink = TgX::tg(this).textMain;
        std::vector<MenuItem> items{{QStringLiteral("voice"), i18n::t("gcall.voice"), callGlyphIcon(CallGlyph::handset, ink)},
                                    {QStringLiteral("video"), i18n::t("gcall.video"), callGlyphIcon(CallGlyph::camera, ink)}};
        // The coroutine outlives this click handler, so the button and the items go in as
        // arguments and not as captures.
        launch(this, [](GcallButton* self, std::vector<MenuItem> entries) -> QCoro::Task<> {
            Alive alive(self);
            auto choosing = showMenu(self, QPoint(0, self->height()), std::move(entries));
            const std::optional<QString> picked = co_await choosing;
            // Closing the menu without a choice gives no value and starts nothing. The ids "voice"
            // and "video" are passed on unchanged, so they must stay the media names that the
            // service is given.
            if (alive && picked) self->choose(*picked);
        }(this, std::move(items)));
    });
}

void GcallButton::choose(const QString& media) {
    // The QPointer reads null once the service is destroyed; the button then does nothing.
    if (!service_) return;
    launch(this, startGroupCall(this, *service_, groupID_, media, groupFace_, groupName_));
}

void GcallButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void GcallButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void GcallButton::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (hover_ || isDown()) {
        QColor h = tg.textMain;
        // Pressed wins over hovered: 12 % of the text colour against 6 %.
        h.setAlphaF(isDown() ? 0.12 : 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(h);
        p.drawEllipse(r);
    }
    paintCallGlyph(p, CallGlyph::handset, r.adjusted(9, 9, -9, -9), tg.textMain);
}

}  // namespace fenk::ui::gcalls

#include "moc_gcall_entry.cpp"
