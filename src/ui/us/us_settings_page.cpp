/*
 * Builds the settings page's rows and sends the user to the pairs, through the PIN dialog if the
 * space is both hidden and locked.
 */
#include "ui/us/us_settings_page.h"

#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/me/me_row.h"
#include "ui/us/us_lock_page.h"
#include "ui/us/us_state.h"

#include <QVBoxLayout>

namespace fenk::ui::us {

using i18n::t;

// Returned by reference so that other code can assign it. The constructor decides on the history
// row, so a hook set later does not add one to an open page.
std::function<void(QWidget* context)>& pairHistoryHook() {
    static std::function<void(QWidget*)> hook;
    return hook;
}

UsSettingsPage::UsSettingsPage(UsSpace& space, QWidget* parent) : me::MePage(t("me.us"), parent), space_(space) {
    setObjectName("usSettingsPage");
    QVBoxLayout* col = column();
    col->addSpacing(8);
    QList<QWidget*> rows;
    auto* pairs = new me::MeRow("us-pairs", me::MeGlyph::Pin, t("pairs.section"), t("me.usPairsSub"), {});
    connect(pairs, &QAbstractButton::clicked, this, [this] { openPairs(); });
    rows << pairs;
    if (pairHistoryHook()) {
        auto* history = new me::MeRow("us-history", me::MeGlyph::Edit, t("pairsHist.title"), t("pairsHist.sub"), {});
        connect(history, &QAbstractButton::clicked, this, [this] { pairHistoryHook()(this); });
        rows << history;
    }
    col->addWidget(me::meGroup(rows));
    col->addWidget(new UsLockSettings(space_));
    col->addStretch(1);
}

void UsSettingsPage::openPairs() {
    fenk::us::UsLock& lock = space_.lock();
    // A space that is locked but not hidden skips the dialog, as its tab can be opened and asks
    // there. openUsWithPin opens the tab itself after unlocking, hence the return.
    if (lock.hidden() && lock.locked()) {
        launch(this, openUsWithPin(this, space_));
        return;
    }
    if (Navigator* nav = Navigator::rootOf(this)) nav->popToFirst();
    openUsTab();
}

}  // namespace fenk::ui::us

#include "moc_us_settings_page.cpp"
