/*
 * Takes scanned text or a picture with a QR code and passes on the link inside. fromPhoto() asks
 * the pickPicture hook for a file, decodes it on a worker thread and gives the text to handle(),
 * which opens the sign-in confirmation page or asks the openShareLink hook. Both methods suspend,
 * so after a wait they check an Alive guard before touching the page again. busy_ lets one text
 * through at a time, and hint_ carries the last message to the painted area.
 */
#include "ui/auth/scan_page.h"

#include <QImageReader>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "services/i18n.h"
#include "services/share_link.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/qr_code.h"
#include "ui/auth/qr_confirm_page.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::auth {

using i18n::t;

namespace {

constexpr int kFrame = 250;

// The camera area: black, the 250 px frame in the middle, the hint line
// 60 px above the bottom. Without a camera the frame holds the reason.
class CameraArea : public QWidget {
public:
    // The page is kept only to read its hint and is not the Qt parent; adding the area to the body
    // layout gives it one.
    explicit CameraArea(const ScanPage* page) : page_(page) { setObjectName("scanCamera"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::black);
        // Centred across and raised 30 px from the middle: an area of 400 x 700 puts the frame at
        // x 75, y 195.
        const QRectF frame((width() - kFrame) / 2.0, (height() - kFrame) / 2.0 - 30, kFrame,
                           kFrame);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, 20, 20);
        p.setFont(uiFont(15));
        p.setPen(QColor(255, 255, 255, 170));
        p.drawText(frame.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                   t("scan.cameraDenied"));
        const QString hint = page_->hint().isEmpty() ? t("scan.aim") : page_->hint();
        p.setFont(uiFont(14));
        p.setPen(Qt::white);
        // The line is 24 px high and ends 60 px above the bottom, so at a height of 700 it runs
        // from 616 to 640. A hint wider than the line is cut with an ellipsis.
        const QRect line(24, height() - 60 - 24, width() - 48, 24);
        p.drawText(line, Qt::AlignCenter, p.fontMetrics().elidedText(hint, Qt::ElideRight,
                                                                     line.width()));
    }

private:
    const ScanPage* page_;
};

}  // namespace

ScanPage::ScanPage(QWidget* parent) : Page(t("scan.title"), "bg", parent) {
    setObjectName("scanPage");
    setStyleSheet(QStringLiteral("QWidget#appBar { background: black; border-bottom: none; }"
                                 "QLabel#appBarTitle { color: white; }"));
    if (auto* back = findChild<IconButton*>("appBarBack")) back->setColor(Qt::white);
    auto* album = new BarButton(t("scan.album"), [this] { launch(this, fromPhoto()); });
    album->setObjectName("scanAlbum");
    addBarAction(album);
    camera_ = new CameraArea(this);
    bodyLayout()->addWidget(camera_, 1);
}

// Takes a text key, not a finished text. An empty key clears the hint, and the area then paints
// its default aiming text.
void ScanPage::setHint(const QString& key) {
    hint_ = key.isEmpty() ? QString() : t(key);
    camera_->update();
}

QCoro::Task<> ScanPage::handle(std::optional<QString> text) {
    if (busy_ || !text) co_return;
    busy_ = true;
    Alive alive(this);
    const auto link = share_link::parseScanned(*text);
    if (link && link->kind == QLatin1String("login")) {
        // The confirmation page takes this page's place only while this page is on top, so a page
        // opened over it is left alone.
        if (auto* nav = Navigator::of(this); nav && nav->top() == this)
            nav->replace(new QrConfirmPage(link->value));
        co_return;
    }
    // Stays false when no hook is set, so the text then counts as not ours.
    bool opened = false;
    if (hooks().openShareLink) {
        auto opening = hooks().openShareLink(*text, this);
        opened = co_await std::move(opening);
    }
    if (!alive) co_return;
    // Without a camera to restart, the page takes the next picture either way.
    busy_ = false;
    if (!opened) setHint("scan.notOurs");
}

QCoro::Task<> ScanPage::fromPhoto() {
    // busy_ is only read here. It is not held while picking or decoding, which is why handle()
    // tests it again.
    if (busy_ || !hooks().pickPicture) co_return;
    Alive alive(this);
    auto picking = hooks().pickPicture(this);
    const QString path = co_await std::move(picking);
    if (!alive || path.isEmpty()) co_return;
    // A camera photo takes far longer than a frame to decode and search.
    QFuture<std::optional<QString>> reading = QtConcurrent::run([path] {
        QImageReader reader(path);
        // Applies the orientation stored in the picture, so a turned photo is searched upright.
        reader.setAutoTransform(true);
        return readQr(reader.read());
    });
    const std::optional<QString> text = co_await reading;
    if (!alive) co_return;
    if (!text) {
        common::toast(this, t("scan.noQrInImage"));
        co_return;
    }
    auto handling = handle(text);
    co_await std::move(handling);
}

}  // namespace fenk::ui::auth

#include "moc_scan_page.cpp"
