/*
 * Lists the saved sessions and switches between them. The session store drives the page: its
 * account list is bound to rebuild, which throws away the old rows and makes new ones from the
 * list it is given. A click on a row starts switchTo, which leaves this page before it waits for
 * the session, so from then on it works only with guarded pointers and its own copy of the
 * account.
 */
#include "ui/auth/accounts_page.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/account_rows.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/auth_page.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/widgets/common.h"

namespace fenk::ui::auth {

using i18n::t;

AccountsPage::AccountsPage(QWidget* parent) : Page(t("me.switchAccount"), "grouped", parent) {
    setObjectName("accountsPage");
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* canvas = new QWidget;
    auto* outer = new QVBoxLayout(canvas);
    outer->setContentsMargins(0, 12, 0, 12);
    auto* card = new QWidget;
    card->setObjectName("accountsList");
    card->setProperty("surface", "bg");
    card->setAttribute(Qt::WA_StyledBackground);
    list_ = new QVBoxLayout(card);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    outer->addWidget(card);
    // Takes up the spare height, so the card keeps the height of its rows at the top.
    outer->addStretch(1);
    scroll->setWidget(canvas);
    bodyLayout()->addWidget(scroll);
    // Without a store rebuild is never called and the card stays empty, without even the add row.
    if (SessionStore* store = im().store())
        store->accounts().bind(this, [this](const QList<Session>& saved) { rebuild(saved); });
}

void AccountsPage::rebuild(const QList<Session>& saved) {
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater keeps a row alive if the rebuild comes from within its own click; hiding
            // it at once stops it from showing while it waits, already out of the layout.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto& current = im().session();
    for (const Session& s : saved) {
        if (current && current->userID == s.userID) continue;
        const QString name = s.nickname.isEmpty() ? s.account : s.nickname;
        auto* row = new AccountRow(s.userID, name, s.account,
                                   s.faceURL.isEmpty() ? std::nullopt : std::optional(s.faceURL));
        row->setObjectName("account_" + s.userID);
        // The session is captured by value, as the list behind the reference may be gone by the
        // time of a click.
        connect(row, &QAbstractButton::clicked, this,
                [this, s] { launch(this, switchTo(this, s)); });
        list_->addWidget(row);
    }
    // The count includes the account in use, which has no row: at a limit of five, four rows can
    // be shown with no add row.
    if (saved.size() < SessionStore::kMaxSaved) {
        auto* add = new AddAccountRow(t("settings.addAccount"));
        add->setObjectName("addAccount");
        connect(add, &QAbstractButton::clicked, this, [this] {
            if (auto* root = Navigator::rootOf(this)) root->push(new AuthPage(std::nullopt, true));
        });
        list_->addWidget(add);
    }
}

QCoro::Task<> AccountsPage::switchTo(QWidget* context, Session account) {
    // Both are looked up before popToFirst, which may close the page that context belongs to;
    // context is not used after it.
    QPointer<Navigator> root = Navigator::rootOf(context);
    QPointer<Overlay> overlay = root ? root->overlay() : Overlay::of(context);
    if (root) root->popToFirst();
    try {
        auto switching = im().switchAccount(account.userID);
        const bool switched = co_await std::move(switching);
        if (switched) co_return;
        // A false result means a new sign-in is needed, so the form opens with the account filled
        // in; an exception only shows its message.
        common::toastOn(overlay, t("im.app.sessionExpired"));
        if (root) root->push(new AuthPage(std::nullopt, true, account.account));
    } catch (...) {
        common::toastOn(overlay, t("settings.switchFailed",
                                   {{"err", common::errText(std::current_exception())}}));
    }
}

}  // namespace fenk::ui::auth

#include "moc_accounts_page.cpp"
