/*
 * Builds a static column of icon, name, version and three action rows, and runs the update check
 * behind the first row. The link rows take their targets from AboutLinks once, when the page is
 * built. A click on the check row launches checkUpdate, which asks either a replacement check or
 * the Updater and ends in a toast or the update dialog. The replacement is shared by the whole
 * process, not held per page.
 */
#include "ui/me/about_page.h"

#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/open_outside.h"
#include "desktop/updater.h"
#include "services/i18n.h"
#include "services/share_link.h"
#include "ui/home/update_dialog.h"
#include "ui/kit/lifetime.h"
#include "ui/settings/settings_rows.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

namespace fenk::ui::me {

using i18n::t;
using settings::SettingsIcon;

namespace {

// Holds the replacement check in a function-local static, created on first use. It starts as an
// empty function, which checkUpdate reads as "ask the Updater".
AboutPage::Check& aboutCheck() {
    static AboutPage::Check check;
    return check;
}

// The application's mark: a rounded accent square with the initial.
class AboutAppIcon : public QWidget {
public:
    AboutAppIcon() {
        setObjectName("about-icon");
        setFixedSize(84, 84);
        // The colours are read in paintEvent, so a repaint is enough to follow a theme change.
        themes().changed.watch(this, [this](const quint64&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tg.accent);
        p.drawRoundedRect(QRectF(rect()), 18, 18);
        p.setPen(tg.onAccent);
        p.setFont(uiFont(44, 700));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Z"));
    }
};

}  // namespace

AboutLinks AboutLinks::current() {
    const QString host = share_link::linkHosts().webHost;
    QString site = qEnvironmentVariable("FENK_WEB_SITE").trimmed();
    if (site.isEmpty()) site = "https://" + host;
    QString email = qEnvironmentVariable("FENK_SUPPORT_EMAIL").trimmed();
    if (email.isEmpty()) email = "support@" + host;
    return {site, email};
}

// Passing an empty function brings the Updater back. The setting outlives the page, so a test that
// sets it must also reset it.
void AboutPage::setCheckForTests(Check check) { aboutCheck() = std::move(check); }

AboutPage::AboutPage(QString version, QWidget* parent) : MePage(t("app.me.aboutPage.title"), parent) {
    setObjectName("aboutPage");
    QVBoxLayout* col = column();
    col->addSpacing(28);
    col->addWidget(new AboutAppIcon, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* name = new QLabel(t("common.appName"));
    name->setObjectName("about-name");
    name->setFont(uiFont(20, 600));
    name->setAlignment(Qt::AlignCenter);
    col->addWidget(name);
    auto* versionLine = new QLabel(t("app.me.aboutPage.version", {{"version", version}}));
    versionLine->setObjectName("about-version");
    versionLine->setProperty("role", "muted");
    versionLine->setAlignment(Qt::AlignCenter);
    col->addWidget(versionLine);
    col->addSpacing(24);

    const AboutLinks links = AboutLinks::current();
    auto* check = new settings::MeRow("about-check-update", SettingsIcon::update, t("settings.checkUpdate"), {},
                            [this] { launch(this, checkUpdate()); });
    // The row shows the host alone but opens the full address. The address needs its scheme,
    // because QUrl finds no host in a bare name and the second line would be empty.
    auto* site = new settings::MeRow("about-site", SettingsIcon::globe, t("app.me.aboutPage.site"),
                           {.sub = QUrl(links.site).host()},
                           [url = links.site] { outside::openWebLink(url); });
    auto* mail = new settings::MeRow("about-email", SettingsIcon::mail, t("about.email"), {.sub = links.email},
                           [email = links.email] { outside::openMailTo(email); });
    col->addWidget(settings::meRowGroup({check, site, mail}));
    auto* tip = new QLabel(t("about.contactTip"));
    tip->setObjectName("about-tip");
    tip->setProperty("role", "muted");
    tip->setFont(uiFont(13));
    tip->setWordWrap(true);
    tip->setContentsMargins(16, 12, 16, 0);
    col->addWidget(tip);
}

// An empty offer means there is nothing newer and gives a toast; a filled one is moved into the
// dialog, and the coroutine lasts until that dialog's task ends. Exceptions from the check and
// from the dialog both reach the handler below.
QCoro::Task<> AboutPage::checkUpdate() {
    Alive alive(this);
    try {
        std::optional<AvailableUpdate> offer;
        if (aboutCheck()) {
            QCoro::Task<std::optional<AvailableUpdate>> asking = aboutCheck()();
            offer = co_await std::move(asking);
        } else {
            QCoro::Task<std::optional<AvailableUpdate>> asking = Updater::check(true);
            offer = co_await std::move(asking);
        }
        // The page may have been closed during the wait, and both the toast and the dialog need it
        // as their context.
        if (!alive) co_return;
        if (!offer) {
            common::toast(this, t("settings.alreadyLatest"));
            co_return;
        }
        QCoro::Task<> showing = update_dialog::showUpdateDialog(this, std::move(*offer));
        co_await std::move(showing);
    } catch (const std::exception& e) {
        // The failure can also arrive after the page is gone, when there is nowhere to show it.
        if (alive) common::toast(this, t("settings.checkUpdateFailed", {{"err", common::errText(e)}}));
    }
}

}  // namespace fenk::ui::me

#include "moc_about_page.cpp"
