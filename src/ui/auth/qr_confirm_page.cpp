/*
 * Asks a signed-in user whether a scanned QR code may sign in another device. The constructor
 * builds three alternatives in one column (a reading line, a failure block and a question block)
 * and starts scan(), whose result lands in scanned_ or error_. refresh() turns those two and busy_
 * into what the user sees, so scan() and confirm() change the fields first and call it afterwards.
 * A successful confirm(), or a cancel() whatever its outcome, then leaves the page if it is still
 * on top of the navigator.
 */
#include "ui/auth/qr_confirm_page.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/auth_page.h"
#include "ui/auth/primary_button.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

namespace fenk::ui::auth {

using i18n::t;

namespace {

QLabel* label(const QString& name, const QString& text, const char* role = nullptr) {
    auto* l = new QLabel(text);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    if (role) l->setProperty("role", role);
    return l;
}

// The warning, on a light accent tint.
class WarnBox : public QLabel {
public:
    explicit WarnBox(const QString& text) : QLabel(text) {
        setObjectName("qrWarn");
        setWordWrap(true);
        setContentsMargins(14, 12, 14, 12);
        setProperty("role", "soft");
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        {
            // This painter has a block of its own so that it has ended before QLabel opens another
            // one on the same widget to draw the text.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor tint = TgX::tg(this).accent;
            tint.setAlphaF(0.09);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(QRectF(rect()), 12, 12);
        }
        QLabel::paintEvent(e);
    }
};

}  // namespace

DesktopGlyph::DesktopGlyph(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    // Colours are looked up at paint time, so a theme change needs no more than a repaint.
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

void DesktopGlyph::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The picture is laid out on a 96-unit square and scaled to the widget: at 48 px, s is 0.5 and
    // the 76-unit screen comes out 38 px wide.
    const qreal s = width() / 96.0;
    QPen pen(tg.accent, 5 * s);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    QColor screen = tg.accent;
    screen.setAlphaF(0.10);
    p.setBrush(screen);
    p.drawRoundedRect(QRectF(10 * s, 14 * s, 76 * s, 52 * s), 7 * s, 7 * s);
    p.drawLine(QPointF(48 * s, 66 * s), QPointF(48 * s, 80 * s));
    p.drawLine(QPointF(32 * s, 82 * s), QPointF(64 * s, 82 * s));
}

QrConfirmPage::QrConfirmPage(const QString& token, QWidget* parent)
    : AuthScaffold(t("qrConfirm.title"), parent), token_(token) {
    setObjectName("qrConfirmPage");
    QVBoxLayout* col = column();
    col->addWidget(new DesktopGlyph(96), 0, Qt::AlignHCenter);
    col->addSpacing(8);

    reading_ = label("qrReading", t("qrConfirm.reading"), "soft");
    col->addWidget(reading_);

    cannot_ = new QWidget;
    auto* cannot = new QVBoxLayout(cannot_);
    cannot->setContentsMargins(0, 0, 0, 0);
    cannot->setSpacing(gap::kField);
    auto* cannotTitle = label("qrCannot", t("qrConfirm.cannot"), "headline");
    cannot->addWidget(cannotTitle);
    errorText_ = label("qrError", QString(), "soft");
    cannot->addWidget(errorText_);
    cannot->addSpacing(8);
    auto* back = new PrimaryButton(t("common.back"));
    back->setObjectName("qrBack");
    connect(back, &QPushButton::clicked, this, [this] {
        // Without the test for the top page, a click could pop another page that has since covered
        // this one.
        if (auto* nav = Navigator::of(this); nav && nav->top() == this) nav->pop();
    });
    cannot->addWidget(back);
    col->addWidget(cannot_);

    ask_ = new QWidget;
    auto* ask = new QVBoxLayout(ask_);
    ask->setContentsMargins(0, 0, 0, 0);
    ask->setSpacing(gap::kField);
    askTitle_ = label("qrAsk", QString(), "headline");
    ask->addWidget(askTitle_);
    from_ = label("qrFrom", QString(), "soft");
    ask->addWidget(from_);
    ask->addWidget(new WarnBox(t("qrConfirm.warn")));
    ask->addSpacing(8);
    confirm_ = new PrimaryButton(t("qrConfirm.confirm"));
    confirm_->setObjectName("qrConfirm");
    connect(confirm_, &QPushButton::clicked, this, [this] { launch(this, confirm()); });
    ask->addWidget(confirm_);
    cancel_ = linkButton("qrCancel", t("common.cancel"), true);
    connect(cancel_, &QPushButton::clicked, this, [this] { launch(this, cancel()); });
    ask->addWidget(cancel_, 0, Qt::AlignHCenter);
    col->addWidget(ask_);

    // Run once before the request so that the page opens on the reading line, with no error and no
    // answer set yet.
    refresh();
    launch(this, scan());
}

// Shows exactly one of the three blocks: an error comes first, then an answer, and with neither
// the reading line stays.
void QrConfirmPage::refresh() {
    const bool failed = !error_.isEmpty();
    cannot_->setVisible(failed);
    errorText_->setText(error_);
    reading_->setVisible(!failed && !scanned_);
    ask_->setVisible(!failed && scanned_);
    // The question's texts come from the answer, and an empty optional must not be dereferenced,
    // so they wait until there is one.
    if (scanned_) {
        askTitle_->setText(t("qrConfirm.ask", {{"platform", scanned_->platform}}));
        from_->setText(t("qrConfirm.from", {{"ip", scanned_->ip}}));
    }
    confirm_->setBusy(busy_);
    cancel_->setEnabled(!busy_);
}

// The page can be destroyed while the request is out, so alive is tested after the co_await, on
// both paths, before a member is touched.
QCoro::Task<> QrConfirmPage::scan() {
    Alive alive(this);
    try {
        auto scanning = im().biz().qrScan(token_);
        api::QrScanned answer = co_await std::move(scanning);
        if (!alive) co_return;
        scanned_ = std::move(answer);
    } catch (...) {
        if (!alive) co_return;
        error_ = common::errText(std::current_exception());
    }
    refresh();
}

QCoro::Task<> QrConfirmPage::confirm() {
    if (busy_) co_return;
    // Set before the first suspension, so that a second click during the request returns at the
    // test above.
    busy_ = true;
    refresh();
    Alive alive(this);
    QString failure;
    try {
        auto confirming = im().biz().qrConfirm(token_);
        co_await std::move(confirming);
    } catch (...) {
        // Only the text is kept here; the one alive test below then serves success and failure
        // alike before busy_ is written.
        failure = common::errText(std::current_exception());
    }
    if (!alive) co_return;
    busy_ = false;
    refresh();
    // After a failure the page stays open with its buttons enabled again, so the user can retry.
    if (!failure.isEmpty()) {
        common::toast(this, failure);
        co_return;
    }
    common::toast(this, t("qrConfirm.signedIn"));
    auto* nav = Navigator::of(this);
    // If the user has moved on during the request, the toast is all that happens and the page now
    // on top is left alone.
    if (!nav || nav->top() != this) co_return;
    // The hook may be unset or return null; in both cases the page is popped instead of replaced.
    if (QWidget* devices = hooks().devicesPage ? hooks().devicesPage() : nullptr)
        nav->replace(devices);
    else
        nav->pop();
}

QCoro::Task<> QrConfirmPage::cancel() {
    Alive alive(this);
    try {
        auto cancelling = im().biz().qrCancel(token_);
        co_await std::move(cancelling);
    } catch (...) {
        // The code is left to expire; the page closes all the same.
    }
    if (!alive) co_return;
    if (auto* nav = Navigator::of(this); nav && nav->top() == this) nav->pop();
}

}  // namespace fenk::ui::auth

#include "moc_qr_confirm_page.cpp"
