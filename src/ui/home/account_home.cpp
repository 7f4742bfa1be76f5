/*
 * Shows who is signed in, the connection state and the conversations, and keeps the last two
 * current. The constructor reads the account once for the header, then watches conn, totalUnread
 * and conversations, whose changes lead to showState() or showConversations(). Both draw from the
 * current values in im_ and not from the value handed to the watcher. An activated row is matched
 * back to its conversation through the id stored in the item.
 */
#include "ui/home/account_home.h"

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/split.h"
#include "ui/theme/theme.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace fenk::ui {

namespace {
// Offline leaves the switch and shares the final return, so a value outside the listed states also
// reads as offline.
QString connText(ConnState s) {
    switch (s) {
    case ConnState::connecting: return i18n::t("app.home.connecting");
    case ConnState::connected: return i18n::t("app.home.connected");
    case ConnState::syncing: return i18n::t("app.home.syncing");
    case ConnState::failed: return i18n::t("app.home.failed");
    case ConnState::offline: break;
    }
    return i18n::t("app.home.offline");
}
}  // namespace

AccountHome::AccountHome(Im& im, QWidget* parent)
    : Page(i18n::t("common.appName"), "bg", parent), im_(im) {
    setObjectName("accountHome");
    const auto& s = im.session();
    const QString id = im.userID().value_or(QString());
    // Without a session the user id stands in for the name, and with no user either the label is
    // empty.
    const QString label = s ? s->label() : id;

    auto* header = new QHBoxLayout;
    header->setContentsMargins(metrics::kListPaddingH, 16, metrics::kListPaddingH, 8);
    header->setSpacing(metrics::kListTitleGap);
    header->addWidget(new Avatar(id, label, s ? std::optional(s->faceURL) : std::nullopt, 48));
    auto* who = new QVBoxLayout;
    name_ = new QLabel(label);
    name_->setObjectName("homeName");
    name_->setFont(uiFont(17, 600));
    state_ = new QLabel;
    state_->setObjectName("homeConn");
    who->addWidget(name_);
    who->addWidget(state_);
    header->addLayout(who, 1);
    auto* signOut = new QPushButton(i18n::t("app.home.signOut"));
    signOut->setObjectName("homeSignOut");
    header->addWidget(signOut, 0, Qt::AlignVCenter);
    bodyLayout()->addLayout(header);

    list_ = new QListWidget;
    list_->setObjectName("homeConversations");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setFont(uiFont(15));
    list_->setStyleSheet(QString("QListWidget::item { padding-left: %1px; }")
                             .arg(metrics::kListPaddingH));
    bodyLayout()->addWidget(list_, 1);

    connect(signOut, &QPushButton::clicked, this, [this] {
        // The lambda captures nothing and takes the page as a parameter. Parameters are kept in
        // the coroutine's frame, while captures would belong to this temporary lambda and be gone
        // after the first suspension.
        launch(this, [](AccountHome* self) -> QCoro::Task<> {
            const QString title = i18n::t("app.home.signOutConfirm");
            QCoro::Task<bool> asked =
                common::confirm(self, title, {.body = {}, .ok = {}, .danger = true});
            const bool yes = co_await guard(self, std::move(asked));
            if (!yes) co_return;
            QCoro::Task<> out = self->im_.logoutCurrent();
            co_await std::move(out);
        }(this));
    });
    // A conversation opens its chat screen over this one.
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // The row carries just an id, so the conversation is looked up among the current ones; if
        // it has gone meanwhile, nothing opens.
        const QString id = item->data(Qt::UserRole).toString();
        for (const auto& c : im_.conversations())
            if (QString::fromStdString(c.conversationID()) == id) {
                split::showChat(Navigator::of(this), c);
                return;
            }
    });
    im.conn.watch(this, [this](const ConnState&) { showState(); });
    im.conversations.watch(this, [this](const auto&) { showConversations(); });
    // The unread total is part of the state line, hence the same handler as for the connection.
    im.totalUnread.watch(this, [this](const qint64&) { showState(); });
    // Draws the first content without depending on a watcher firing.
    showState();
    showConversations();
}

void AccountHome::showState() {
    QString text = connText(im_.conn());
    // With a total of 3 the line reads as the state, a dot and the unread text for n = 3; at zero
    // the state stands alone.
    if (im_.totalUnread() > 0)
        text += "  ·  " + i18n::t("app.home.unread", {{"n", im_.totalUnread()}});
    state_->setText(text);
}

void AccountHome::showConversations() {
    // This deletes the old items, so no item pointer may be kept across a change of the
    // conversations.
    list_->clear();
    for (const auto& c : im_.conversations()) {
        QString line = QString::fromStdString(c.showName());
        if (line.isEmpty()) line = QString::fromStdString(c.conversationID());
        // A conversation named Team with 2 unread becomes "Team  (2)"; with none it stays "Team".
        if (c.unreadCount() > 0) line += QString("  (%1)").arg(c.unreadCount());
        auto* item = new QListWidgetItem(line, list_);
        item->setData(Qt::UserRole, QString::fromStdString(c.conversationID()));
        item->setSizeHint(QSize(0, 56));
    }
    if (im_.conversations().empty()) {
        auto* item = new QListWidgetItem(i18n::t("app.home.noChats"), list_);
        // Without flags the placeholder can be neither selected nor activated, so the handler that
        // reads an id from the item is not called for it.
        item->setFlags(Qt::NoItemFlags);
        item->setTextAlignment(Qt::AlignCenter);
    }
}

}  // namespace fenk::ui
