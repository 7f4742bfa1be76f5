/*
 * Builds the form in which the user picks a place or a live duration, and runs the search for the
 * device position behind it. showLocationSheet() creates the sheet, launches _locate() and waits
 * for the answer. _locate() writes position_ and error_, and showState() derives the pin, the
 * status text and the retry and send buttons from those two, so it has to run after they change.
 * The buttons answer through closeModal() with a place, a duration or, for cancel, an empty
 * std::any.
 */
#include "ui/location/location_sheet.h"

#include "im/kinds/live_device.h"
#include "im/kinds/live_tips.h"
#include "im/session/im_async.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace fenk::ui::location {

namespace {

QLabel* locationSheetLabel(const QString& text, const char* role, const QString& name = {}) {
    auto* label = new QLabel(text);
    label->setProperty("role", role);
    label->setWordWrap(true);
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

QLineEdit* locationSheetField(const QString& name, const QString& placeholder, int max) {
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setMaxLength(max);
    field->setMinimumHeight(40);
    return field;
}

}  // namespace

// The status line and _send() both round through this text form, so the coordinates the user reads
// are the ones that go into the Place.
double roundCoordinate(double degrees) {
    return QString::number(degrees, 'f', 6).toDouble();
}

LocationSheet::LocationSheet(bool offerLive, QWidget* parent) : QWidget(parent) {
    setObjectName("locationSheet");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 8);
    auto* cancel = new QPushButton(i18n::t("common.cancel"));
    cancel->setObjectName("locationCancel");
    cancel->setProperty("variant", "text");
    auto* title = locationSheetLabel(i18n::t("components.locationSheet.title"), "title");
    title->setAlignment(Qt::AlignCenter);
    send_ = new QPushButton(i18n::t("common.send"));
    send_->setObjectName("locationSend");
    send_->setProperty("variant", "text");
    bar->addWidget(cancel);
    bar->addWidget(title, 1);
    bar->addWidget(send_);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName("locationSheetContent");
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 8, 20, 12);
    col->setSpacing(10);

    pin_ = new GlyphView(Glyph::location, 64);
    pin_->setObjectName("locationPin");
    col->addWidget(pin_, 0, Qt::AlignHCenter);
    status_ = locationSheetLabel({}, "soft", "locationStatus");
    status_->setAlignment(Qt::AlignCenter);
    col->addWidget(status_);
    retry_ = new QPushButton(i18n::t("common.retry"));
    retry_->setObjectName("locationRetry");
    retry_->setProperty("variant", "outlined");
    col->addWidget(retry_, 0, Qt::AlignHCenter);

    name_ = locationSheetField("locationName", i18n::t("components.locationSheet.namePlaceholder"), kNameMax);
    address_ = locationSheetField("locationAddress", i18n::t("components.locationSheet.addressPlaceholder"),
                                  kAddressMax);
    col->addWidget(name_);
    col->addWidget(address_);
    col->addWidget(locationSheetLabel(i18n::t("components.locationSheet.foot"), "muted"));

    if (offerLive) {
        auto* divider = new QFrame;
        divider->setProperty("role", "divider");
        col->addWidget(divider);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(8);
        auto* icon = new GlyphView(Glyph::location, 20);
        icon->setColor(TgX::tg(this).accent);
        heading->addWidget(icon);
        auto* start = locationSheetLabel(i18n::t("live.start"), "title", "liveStart");
        heading->addWidget(start, 1);
        col->addLayout(heading);
        auto* durations = new QHBoxLayout;
        durations->setSpacing(8);
        for (int minutes : kLiveMinutes) {
            auto* b = new QPushButton(live::durationText(minutes));
            b->setObjectName(QStringLiteral("live-duration-%1").arg(minutes));
            b->setProperty("variant", "outlined");
            // A duration needs no position, so these buttons work while the search still runs or
            // after it failed. minutes is captured by value because the loop variable is gone by
            // the time of a click.
            connect(b, &QPushButton::clicked, this, [this, minutes] {
                closeModal(this, LocationPick{std::nullopt, minutes});
            });
            durations->addWidget(b);
        }
        durations->addStretch(1);
        col->addLayout(durations);
        col->addWidget(locationSheetLabel(i18n::t("live.startFoot"), "muted"));
    }
    col->addStretch(1);
    scroll->setWidget(content);
    // The sheet's own background shows through, in both appearances.
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() switches this property on, so turning it off has to come after that call.
    content->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(scroll, 1);

    connect(cancel, &QPushButton::clicked, this, [this] { closeModal(this, std::any{}); });
    connect(send_, &QPushButton::clicked, this, [this] { _send(); });
    connect(retry_, &QPushButton::clicked, this, [this] { launch(this, _locate()); });
    setMinimumHeight(offerLive ? 520 : 400);
    // With position_ and error_ both empty this shows the searching text and a disabled send
    // button. It comes last because it uses pin_, status_, retry_ and send_.
    showState();
}

// A position outranks an error: once position_ is set, send is enabled and retry stays hidden
// whatever error_ holds. Without one, a filled error_ gives the danger role and the retry button,
// an empty one the searching text.
void LocationSheet::showState() {
    const Tg& tg = TgX::tg(this);
    pin_->setCircle(position_ ? tg.danger : tg.fill, position_ ? QColor(Qt::white) : tg.textMuted);
    send_->setEnabled(position_.has_value());
    // The text style has no disabled look of its own.
    send_->setProperty("variant", position_ ? "text" : "plain");
    // Style sheet rules that match on a property are not applied again when the property changes;
    // unpolish and polish make the style read it anew. The same goes for status_ below.
    send_->style()->unpolish(send_);
    send_->style()->polish(send_);
    retry_->setVisible(!position_ && !error_.isEmpty());
    status_->setProperty("role", !position_ && !error_.isEmpty() ? "danger" : "soft");
    status_->style()->unpolish(status_);
    status_->style()->polish(status_);
    if (position_) {
        status_->setText(i18n::t("components.locationSheet.got") + "\n" +
                         i18n::t("components.locationSheet.accuracy",
                                 {{"lat", QString::number(roundCoordinate(position_->lat), 'f', 6)},
                                  {"lng", QString::number(roundCoordinate(position_->lng), 'f', 6)},
                                  {"acc", QString::number(std::llround(position_->acc))}}));
    } else if (!error_.isEmpty()) {
        status_->setText(error_);
    } else {
        status_->setText(i18n::t("components.locationSheet.locating"));
    }
}

QCoro::Task<> LocationSheet::_locate() {
    // Made before the first co_await, since the sheet can be closed while the task waits.
    // Afterwards it is tested before attempt_, a member that can't be read once the sheet is gone.
    Alive alive(this);
    // If a second call starts while the first still waits, attempt_ becomes 2 and the first,
    // holding 1, leaves without writing position_ or error_.
    const int attempt = ++attempt_;
    error_.clear();
    locating_ = true;
    showState();
    QString failure;
    std::optional<LiveFix> found;
    try {
        live::GeoService& geo = live::geoService();
        if (!geo.serviceEnabled()) {
            failure = i18n::t("app.chat.locationSheet.serviceOff");
        } else {
            live::GeoPermission permission = geo.permission();
            // Only denied leads to a prompt. deniedForever skips it and lands in the failure
            // below, as does a prompt that ends in another refusal.
            if (permission == live::GeoPermission::denied) {
                auto asking = geo.requestPermission();
                permission = co_await std::move(asking);
            }
            if (permission == live::GeoPermission::denied || permission == live::GeoPermission::deniedForever) {
                failure = i18n::t("components.locationSheet.noPermission");
            } else {
                // An empty reading and an exception end in the same failed text, so running out of
                // time needs no case of its own here.
                auto reading = im_async::within(kLocateTimeoutMs, geo.currentPosition(), "position");
                found = co_await std::move(reading);
                if (!found) failure = i18n::t("components.locationSheet.failed");
            }
        }
    } catch (...) {
        failure = i18n::t("components.locationSheet.failed");
    }
    // A newer try (retry) owns the view now.
    if (!alive || attempt != attempt_) co_return;
    locating_ = false;
    // An attempt gets here with either found or failure filled, not both, so a found position
    // leaves error_ empty.
    if (found) position_ = found;
    error_ = failure;
    showState();
}

void LocationSheet::_send() {
    if (!position_) return;
    Place place;
    place.name = name_->text().trimmed();
    // A name of only spaces is empty after trimming and gets the default; the address has no
    // default and may go out empty.
    if (place.name.isEmpty()) place.name = i18n::t("components.locationSheet.myPlace");
    place.address = address_->text().trimmed();
    place.latitude = roundCoordinate(position_->lat);
    place.longitude = roundCoordinate(position_->lng);
    closeModal(this, LocationPick{place, std::nullopt});
}

// The sheet is created without a parent and handed to showSheet(). The search is launched before
// that, so it does not depend on the sheet being on screen.
QCoro::Task<std::optional<LocationPick>> showLocationSheet(const QWidget* context, bool offerLive) {
    auto* sheet = new LocationSheet(offerLive);
    launch(sheet, sheet->_locate());
    auto picking = showSheet<LocationPick>(context, sheet);
    co_return co_await std::move(picking);
}

}  // namespace fenk::ui::location

#include "moc_location_sheet.cpp"
