/*
 * Runs a QR sign-in as a chain of coroutines joined by one-shot timers. create() fetches a token,
 * draws its code and plans the first poll; each poll() then either ends the chain or plans the
 * next through schedule(). setState() maps the state to the visible widgets and to the spinner's
 * timer. The square holds no state of its own but reads the panel's state and image when it
 * paints, so a change must be followed by an update() of the square.
 */
#include "ui/auth/qr_login.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/primary_button.h"
#include "ui/auth/qr_code.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

namespace fenk::ui::auth {
namespace {

constexpr int kMargin = 12;

// The white box: the code at full strength while it waits, faded otherwise.
class CodeSquare : public QWidget {
public:
    // Keeps bare pointers to the panel and its image; both belong to the panel, of which the
    // square is a child.
    CodeSquare(const QrLogin* panel, const QImage* code, QWidget* parent)
        : QWidget(parent), panel_(panel), code_(code) {
        setObjectName("qrSquare");
        // With kSide 200 and a margin of 12 on each side the box is 224 px square.
        setFixedSize(QrLogin::kSide + 2 * kMargin, QrLogin::kSide + 2 * kMargin);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        const QRect inner(kMargin, kMargin, QrLogin::kSide, QrLogin::kSide);
        // During a reload the previous image is still set, so it is shown faded and the spinner
        // appears only when there has been no code yet.
        if (!code_->isNull()) {
            p.setOpacity(panel_->state() == QrLogin::State::pending ? 1.0 : 0.15);
            // Smoothing would blur the edges of the modules when the image is scaled to the 200 px
            // area.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(inner, *code_);
            p.setOpacity(1);
        } else if (panel_->state() == QrLogin::State::loading) {
            paintSpinner(p, QRectF(inner.center() - QPointF(14, 14), QSizeF(28, 28)),
                         QColor(0x6B, 0x63, 0x60), 3);
        }
    }

private:
    const QrLogin* panel_;
    const QImage* code_;
};

}  // namespace

QString qrScannedTip(const QString& nickname) {
    const QString name = nickname.isEmpty() ? i18n::t("components.qrLogin.other") : nickname;
    return i18n::t("components.qrLogin.scanned", {{"name", name}});
}

QrLogin::QrLogin(Done onDone, QWidget* parent) : QWidget(parent), onDone_(std::move(onDone)) {
    setObjectName("qrLogin");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(18);
    square_ = new CodeSquare(this, &code_, this);
    col->addWidget(square_, 0, Qt::AlignHCenter);
    retry_ = new QPushButton(i18n::t("components.qrLogin.expired1") + '\n' +
                                 i18n::t("components.qrLogin.expired2"),
                             square_);
    retry_->setObjectName("qrRetry");
    retry_->setCursor(Qt::PointingHandCursor);
    // The button is a child of the square outside any layout, so it is sized by hand; it covers
    // the whole box, and a click anywhere on the faded code fetches a new one.
    retry_->setGeometry(square_->rect());
    retry_->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; color: #1F1B1A; border-radius: 16px;"
        " font-size: 15px; font-weight: 600; }"
        "QPushButton:hover { background: rgba(0,0,0,0.04); }"));
    connect(retry_, &QPushButton::clicked, this, [this] { launch(this, create()); });
    steps_ = new QLabel(QStringLiteral("1. %1\n2. %2\n3. %3")
                            .arg(i18n::t("components.qrLogin.step1"),
                                 i18n::t("components.qrLogin.step2"),
                                 i18n::t("components.qrLogin.step3")));
    steps_->setObjectName("qrSteps");
    steps_->setProperty("role", "soft");
    steps_->setWordWrap(true);
    steps_->setStyleSheet(QStringLiteral("line-height: 150%;"));
    col->addWidget(steps_);
    tip_ = new QLabel;
    tip_->setObjectName("qrScannedTip");
    tip_->setAlignment(Qt::AlignCenter);
    tip_->setWordWrap(true);
    col->addWidget(tip_);
    // setState() shows, hides or repaints all four child widgets, so they must exist by now.
    setState(State::loading);
    launch(this, create());
}

QrLogin::~QrLogin() {
    // Both timers' callbacks capture this, so they are stopped before the members go.
    timer_.cancel();
    spin_.cancel();
}

void QrLogin::setState(State state) {
    state_ = state;
    retry_->setVisible(state == State::expired);
    steps_->setVisible(state != State::scanned);
    tip_->setVisible(state == State::scanned);
    tip_->setText(qrScannedTip(scannedName_));
    // The spinner stops on each change and starts again only when the square would really draw it,
    // so no 16 ms ticks are spent on a still picture.
    spin_.cancel();
    if (state == State::loading && code_.isNull())
        spin_ = Clock::I().periodic(16, square_, [this] { square_->update(); });
    square_->update();
}

QCoro::Task<> QrLogin::create() {
    // A poll already planned would ask about the old token.
    timer_.cancel();
    setState(State::loading);
    Alive alive(this);
    try {
        const QString device = im().store() ? im().store()->deviceID() : QString();
        auto creating = im().biz().qrCreate(3, device);
        const api::QrCreated made = co_await std::move(creating);
        if (!alive) co_return;
        token_ = made.token;
        url_ = made.url;
        code_ = qrImage(url_);
        setState(State::pending);
        // The first poll comes one full gap, 2 s, after the code appears.
        schedule();
    } catch (...) {
        if (!alive) co_return;
        common::toast(this, common::errText(std::current_exception()));
        // Reached when the request fails or when qrImage() cannot open its library; the expired
        // state shows the retry button, which calls create() again.
        setState(State::expired);
    }
}

// Drops a timer still waiting before setting a new one, so at most one poll is planned at a time.
void QrLogin::schedule() {
    timer_.cancel();
    if (!isOpen(this)) return;
    timer_ = Clock::I().singleShot(kPollGapMs, this, [this] { launch(this, poll()); });
}

// With no navigator or no top page the panel counts as current; otherwise it must be the top page
// or lie inside it.
bool QrLogin::isCurrentRoute() const {
    const Navigator* nav = Navigator::of(this);
    const QWidget* top = nav ? nav->top() : nullptr;
    return !top || top == this || top->isAncestorOf(this);
}

QCoro::Task<> QrLogin::poll() {
    if (!isOpen(this)) co_return;
    // While another page covers the panel no request is sent, but the timer keeps running, so
    // polling picks up within about 2 s of the user's return.
    if (!isCurrentRoute()) {
        schedule();
        co_return;
    }
    Alive alive(this);
    // Stays empty when the request throws, so each test below fails and control reaches schedule()
    // with the state unchanged.
    std::optional<api::QrPoll> answer;
    try {
        auto polling = im().biz().qrPoll(token_);
        answer = co_await std::move(polling);
    } catch (...) {
        // A failed poll is retried by the next one.
    }
    if (!alive) co_return;
    if (answer && answer->confirmed()) {
        timer_.cancel();
        // The completion action may close the page that holds the panel, hence the second alive
        // test; if the panel survives, it offers a retry instead of polling on.
        auto done = onDone_({answer->userID, answer->imToken, answer->chatToken},
                            answer->nickname);
        co_await std::move(done);
        if (alive) setState(State::expired);
        co_return;
    }
    if (answer && answer->status == QLatin1String("expired")) {
        setState(State::expired);
        co_return;
    }
    // Scanned is not yet confirmed, so polling goes on; the same answer in later rounds merely
    // sets the same state again.
    if (answer && answer->status == QLatin1String("scanned")) {
        scannedName_ = answer->nickname;
        setState(State::scanned);
    }
    schedule();
}

// The panel draws nothing itself; its child widgets fill it.
void QrLogin::paintEvent(QPaintEvent*) {}

}  // namespace fenk::ui::auth

#include "moc_qr_login.cpp"
