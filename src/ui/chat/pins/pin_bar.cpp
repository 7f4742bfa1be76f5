/*
 * Paints a fixed-height strip for one of a chat's pins and turns clicks on it into signals, and
 * separately builds the dialog that asks whom a pin is for. setData() is the way in: it stores the
 * data, updates the thumbnail and tooltip and requests a repaint. paintEvent() derives the marker,
 * texts and button from that stored data, and mouseReleaseEvent() checks the same count and
 * buttonRect(), so a click does what the drawn button shows. The dialog shares no state with the
 * bar.
 */
#include "ui/chat/pins/pin_bar.h"

#include "im/kinds/msg_rules.h"
#include "im/kinds/pins.h"
#include "util/text/text_util.h"
#include "services/i18n.h"
#include "ui/chat/rows/media_sources.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"
#include "ui/widgets/quote_thumb.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace fenk::ui::chat::frame {

namespace {
constexpr int kPinBarPadL = 14;
constexpr int kPinBarButton = 36;
constexpr int kPinBarThumbPlay = 18;
// Where the marker's column ends and the thumbnail or the text begins.
constexpr int kPinBarContentLeft = kPinBarPadL + 2 + 10;
}  // namespace

PinBar::PinBar(QWidget* parent) : QWidget(parent) {
    setObjectName("chat-pin-bar");
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    thumb_ = new ReplyThumb(this, kThumbSide, kPinBarThumbPlay);
    thumb_->setObjectName("pin-thumb");
    // Placed by hand, as the bar has no layout: 26 px from the left and (52 - 34) / 2 = 9 px from
    // the top.
    thumb_->move(kPinBarContentLeft, (kHeight - kThumbSide) / 2);
    // Colours are looked up during painting, so a theme change needs a repaint and nothing else.
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

void PinBar::setData(PinBarData data) {
    data_ = std::move(data);
    // Reads data_, since the parameter has just been moved from. A pin whose message is not known
    // clears the picture, so the previous pin's picture does not linger.
    thumb_->setThumb(data_.message ? rows::quoteThumb(*data_.message, data_.me.value_or(QString()))
                                   : std::nullopt);
    // With fewer than two pins the empty string removes a tooltip left by earlier data.
    setToolTip(data_.count >= 2 ? i18n::t("chat.pin.listTitle", {{"n", QString::number(data_.count)}})
                                : QString());
    update();
}

QString PinBar::titleText() const {
    return pins::pinBarTitle(data_.index, data_.count);
}

QString PinBar::summaryText() const {
    // A pin can be shown before its message is known; a general label then takes the summary's
    // place.
    if (!data_.message) return i18n::t("im.summary.message");
    // One elided line: a text of any length is cut well before shaping.
    QString s = text_util::headOf(msg_rules::summaryOf(data_.message->json(), data_.me), 300);
    s.replace('\n', ' ');
    return s;
}

std::pair<int, int> PinBar::segments() const {
    return pins::pinSegments(data_.count, data_.index);
}

int PinBar::textLeft() const {
    // isVisibleTo() asks whether the thumbnail would show once the bar does, so the result also
    // holds while the bar itself is hidden. Text starts at 26 + 34 + 8 = 68 with a picture and at
    // 26 without.
    return thumb_->isVisibleTo(this) ? kPinBarContentLeft + kThumbSide + 8 : kPinBarContentLeft;
}

QRect PinBar::buttonRect() const {
    return {width() - kPinBarButton - 8, (height() - kPinBarButton) / 2, kPinBarButton, kPinBarButton};
}

void PinBar::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), tg.bg);
    p.fillRect(QRect(0, height() - 1, width(), 1), tg.line);

    // Position marker: equal segments with 2-pixel gaps, the lit one in the title colour.
    const auto [count, lit] = segments();
    const qreal top = (height() - kSegmentsHeight) / 2.0;
    // The gaps come off the height before it is shared out: three segments get (34 - 4) / 3 = 10
    // px each and start at 9, 21 and 33. The count test avoids dividing by zero when there are no
    // segments.
    const qreal segH = count > 0 ? (kSegmentsHeight - 2.0 * (count - 1)) / count : 0;
    for (int k = 0; k < count; ++k) {
        QPainterPath seg;
        seg.addRoundedRect(QRectF(kPinBarPadL, top + k * (segH + 2), 2, segH), 1, 1);
        p.fillPath(seg, k == lit ? tg.textMain : tg.line);
    }

    const int x = textLeft();
    // The text stops 8 px before the button, or before the bar's edge when no button is drawn. In
    // a 320 px bar that is 268 with a button and 312 without.
    const int right = (data_.count >= 1 ? buttonRect().left() : width()) - 8;
    QFont titleFont = uiFont(13, 700);
    p.setFont(titleFont);
    p.setPen(tg.accent);
    const QString title = titleText();
    // The width is capped at the free space, because the "only me" tag is placed right after the
    // title.
    const int titleW = std::min(QFontMetrics(titleFont).horizontalAdvance(title), right - x);
    p.drawText(QRect(x, 8, titleW, 18), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (data_.mine) {
        // The "only me" tag: a padlock and the text, in the secondary colour.
        const int tx = x + titleW + 8;
        QRectF lock(tx, 12, 9, 10);
        p.setPen(QPen(tg.textMuted, 1.3));
        p.setBrush(Qt::NoBrush);
        // The shackle is the upper half of an ellipse: Qt counts angles in sixteenths of a degree,
        // hence 180 * 16. The filled rectangle below it is the lock's body.
        p.drawArc(QRectF(tx + 1.5, 9, 6, 7), 0, 180 * 16);
        p.fillRect(QRectF(lock.left(), 15.5, 9, 6.5), tg.textMuted);
        p.setFont(uiFont(12));
        p.drawText(QRect(tx + 14, 8, std::max(0, right - tx - 14), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   i18n::t("chat.pin.onlyMe"));
    }
    QFont lineFont = uiFont(14);
    p.setFont(lineFont);
    p.setPen(tg.textMain);
    p.drawText(QRect(x, 27, right - x, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(lineFont).elidedText(summaryText(), Qt::ElideRight, right - x));

    if (data_.count >= 1) {
        const QRect b = buttonRect();
        if (data_.count >= 2) {
            // The list mark: three short lines.
            p.setPen(QPen(tg.textSoft, 1.8, Qt::SolidLine, Qt::RoundCap));
            for (int k = 0; k < 3; ++k) {
                const qreal y = b.center().y() - 5 + k * 5;
                p.drawLine(QPointF(b.left() + 11, y), QPointF(b.right() - 11, y));
            }
        } else {
            paintGlyph(p, Glyph::close, QRectF(b).adjusted(10, 10, -10, -10), tg.textSoft);
        }
    }
}

void PinBar::mouseReleaseEvent(QMouseEvent* e) {
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // so dragging off the bar before letting go cancels the click.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    // The button is tested first and returns, so a click on it does not also count as a tap on the
    // bar. With no pins there is no button, and its area acts as part of the bar.
    if (data_.count >= 1 && buttonRect().contains(e->position().toPoint())) {
        if (data_.count >= 2)
            emit listRequested();
        else
            emit closeRequested();
        return;
    }
    emit tapped();
}

QCoro::Task<std::optional<bool>> askPinScope(const QWidget* context, QString hintForAll,
                                             PinScopeOffer offer) {
    auto* frame = new QWidget;
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(i18n::t("chat.pin.confirm"));
    title->setProperty("role", "headline");
    col->addWidget(title);
    col->addSpacing(10);
    auto* group = new QButtonGroup(frame);
    auto tile = [&](const char* key, const QString& label, const QString& sub, bool enabled) {
        auto* radio = new QRadioButton(label);
        radio->setObjectName(key);
        radio->setEnabled(enabled);
        radio->setFont(uiFont(15.5));
        auto* hint = new QLabel(sub);
        hint->setProperty("role", "soft");
        hint->setWordWrap(true);
        hint->setFont(uiFont(13));
        hint->setContentsMargins(26, 0, 0, 6);
        col->addWidget(radio);
        col->addWidget(hint);
        group->addButton(radio);
        return radio;
    };
    auto* me = tile("pin-scope-me", i18n::t("chat.pin.forMe"), i18n::t("chat.pin.forMeHint"), true);
    // Stays null when the choice for everyone is not offered; the initial selection and the OK
    // handler both check for that.
    QRadioButton* all = nullptr;
    if (offer.offerAll)
        all = tile("pin-scope-all", i18n::t("chat.pin.forAll"),
                   offer.allowAll ? hintForAll : i18n::t("chat.pin.forAllNoRight"), offer.allowAll);
    (offer.initialAll && all ? all : me)->setChecked(true);
    col->addSpacing(14);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(i18n::t("common.cancel"));
    cancel->setObjectName("pin-cancel");
    cancel->setProperty("variant", "plain");
    auto* ok = new QPushButton(i18n::t("chat.pin.pin"));
    ok->setObjectName("pin-ok");
    ok->setProperty("variant", "text");
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    // An empty std::any carries no bool, so the caller receives nothing, which is distinct from
    // false, "for me".
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeModal(cancel, std::any{}); });
    const bool allowAll = offer.allowAll;
    // The handler captures plain copies and answers true only if the choice for everyone exists,
    // is checked and is allowed; otherwise the answer is false.
    QObject::connect(ok, &QPushButton::clicked, ok,
                     [ok, all, allowAll] { closeModal(ok, bool(all && all->isChecked() && allowAll)); });
    auto dialog = showDialog<bool>(context, frame);
    co_return co_await std::move(dialog);
}

}  // namespace fenk::ui::chat::frame
