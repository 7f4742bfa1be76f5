/*
 * Builds the page in two passes. The constructor fills the column with a spinner where the code
 * will be, then load() asks for the user name and has the column built again with the real code.
 * rebuildCard() reads the profile, the user name and the loaded flag each time it runs, so these
 * must be set before it is called. link() feeds both the drawn code and the copied text, so the
 * two lead to the same profile.
 */
#include "ui/me/my_qr_page.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "im/session/im.h"
#include "services/i18n.h"
#include "services/share_link.h"
#include "ui/auth/qr_code.h"
#include "ui/auth/scan_page.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/nav.h"
#include "ui/settings/settings_icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/common.h"

namespace fenk::ui::me {

using i18n::t;

namespace {

// The card behind the code: the card colour with 20 px corners.
class MyQrCard : public QWidget {
public:
    // The colour is looked up in paintEvent, so a theme change needs no more than a repaint.
    MyQrCard() {
        setObjectName("myQrCard");
        themes().changed.watch(this, [this](const quint64&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(TgX::tg(this).bg);
        p.drawRoundedRect(QRectF(rect()), 20, 20);
    }
};

// The code at 230 px on a white square with 14 px corners and a 10 px margin.
class MyQrSquare : public QWidget {
public:
    // The code image is made once from the text, so a changed link needs a new square. The side of
    // 250 is 230 for the code plus 10 on either side.
    explicit MyQrSquare(const QString& text) : code_(auth::qrImage(text, 8)) {
        setObjectName("myQrCode");
        setFixedSize(250, 250);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // White in every theme, unlike the card behind it, so that the code keeps its contrast and
        // quiet border.
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        if (!code_.isNull()) {
            // The image is stretched to 230 px whatever its own size. Without smoothing the
            // modules keep hard edges instead of blurring into each other.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(QRect(10, 10, 230, 230), code_);
        }
    }

private:
    QImage code_;
};

}  // namespace

MyQrPage::MyQrPage(QWidget* parent) : MyQrPage(Im::I(), parent) {}

MyQrPage::MyQrPage(Im& im, QWidget* parent) : MePage(t("myQr.title"), parent), im_(im) {
    setObjectName("myQrPage");
    auto* scan = new QToolButton;
    scan->setObjectName("myqr-scan");
    scan->setToolTip(t("myQr.scan"));
    scan->setAutoRaise(true);
    scan->setIconSize(QSize(22, 22));
    scan->setIcon(settings::settingsQIcon(settings::SettingsIcon::scan, TgX::tg(this).textMain, 22));
    // The icon is rendered in one fixed colour, so a repaint would not be enough here; it has to
    // be made again from the new theme.
    themes().changed.watch(scan, [scan](const quint64&) {
        scan->setIcon(settings::settingsQIcon(settings::SettingsIcon::scan, TgX::tg(scan).textMain, 22));
    });
    connect(scan, &QToolButton::clicked, this, [this] {
        // The page goes in as an argument and not as a capture: arguments are copied into the
        // coroutine frame, while captures would die with this temporary lambda at the first
        // suspension.
        launch(this, [](QWidget* from) -> QCoro::Task<> {
            QCoro::Task<std::optional<bool>> shown = nav::push(from, new auth::ScanPage);
            co_await std::move(shown);
        }(this));
    });
    addBarAction(scan);
    rebuildCard();
    launch(this, load());
}

QString MyQrPage::link() const {
    // Without a session the id is empty and the link rests on the user name alone.
    const QString me = im_.session() ? im_.session()->userID : QString();
    return share_link::profileLink(username_, me);
}

QString MyQrPage::shareText() const {
    // The own profile can still be null here; the text then carries an empty name.
    const auto& self = im_.selfInfo.get();
    const QString nickname = self ? QString::fromStdString(self->nickname()) : QString();
    return t("myQr.shareText", {{"name", nickname}}) + " " + link();
}

// Clears and refills the whole column, and leaves copy_ pointing at the newly made button.
void MyQrPage::rebuildCard() {
    clearColumn();
    QVBoxLayout* col = column();
    col->setContentsMargins(20, 16, 20, 24);
    const auto& self = im_.selfInfo.get();
    const QString me = im_.session() ? im_.session()->userID : QString();
    const QString nickname = self ? QString::fromStdString(self->nickname()) : QString();
    std::optional<QString> face;
    // An empty picture address is passed on as no picture at all.
    if (self && !self->faceURL().empty()) face = QString::fromStdString(self->faceURL());

    auto* card = new MyQrCard;
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(24, 24, 24, 20);
    inner->setSpacing(16);
    auto* who = new QHBoxLayout;
    who->setSpacing(12);
    who->addWidget(new Avatar(me, nickname, face, 48));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new QLabel(nickname);
    name->setObjectName("myqr-name");
    name->setFont(uiFont(17, 600));
    names->addWidget(name);
    if (!username_.isEmpty()) {
        auto* handle = new QLabel("@" + username_);
        handle->setObjectName("myqr-username");
        handle->setProperty("role", "muted");
        names->addWidget(handle);
    }
    who->addLayout(names, 1);
    inner->addLayout(who);
    // The user name goes into the link, so the code is held back until load() is done; otherwise
    // it could change under someone scanning it. The waiting box has the height of the finished
    // square, which keeps the card from jumping.
    if (loaded_) {
        inner->addWidget(new MyQrSquare(link()), 0, Qt::AlignHCenter);
    } else {
        auto* waiting = new QWidget;
        waiting->setFixedHeight(250);
        auto* box = new QVBoxLayout(waiting);
        auto* spinner = new QProgressBar;
        spinner->setObjectName("loading");
        // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(120);
        box->addWidget(spinner, 0, Qt::AlignCenter);
        inner->addWidget(waiting);
    }
    auto* hint = new QLabel(t("myQr.hint"));
    hint->setObjectName("myqr-hint");
    hint->setProperty("role", "muted");
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    inner->addWidget(hint);
    card->setMaximumWidth(360);
    col->addWidget(card, 0, Qt::AlignHCenter);
    col->addSpacing(20);

    copy_ = new QPushButton(t("app.me.myQrPage.copyLink"));
    copy_->setObjectName("myqr-copy");
    copy_->setProperty("variant", "primary");
    copy_->setIcon(settings::settingsQIcon(settings::SettingsIcon::share, TgX::tg(this).onAccent, 18));
    copy_->setMinimumHeight(44);
    copy_->setMaximumWidth(360);
    // Locked until load() is done, for the same reason as the code: the link may still change.
    copy_->setEnabled(loaded_);
    connect(copy_, &QPushButton::clicked, this, [this] {
        // The text is put together at the click, so it uses the nickname held at that moment.
        QApplication::clipboard()->setText(shareText());
        common::toast(this, t("app.me.myQrPage.copied"));
    });
    col->addWidget(copy_, 0, Qt::AlignHCenter);
}

// Fetches the user name, then shows the code whether or not that worked. The page can be closed
// during the wait, so alive is tested before any member is touched again.
QCoro::Task<> MyQrPage::load() {
    Alive alive(this);
    try {
        QCoro::Task<QString> asking = im_.biz().getUsername();
        const QString name = co_await std::move(asking);
        if (!alive) co_return;
        username_ = name;
    } catch (...) {
        // The code is built from the user id.
    }
    // A failed request arrives here straight from the catch block, past the first test, so the
    // page has to be tested once more.
    if (!alive) co_return;
    loaded_ = true;
    rebuildCard();
}

}  // namespace fenk::ui::me

#include "moc_my_qr_page.cpp"
