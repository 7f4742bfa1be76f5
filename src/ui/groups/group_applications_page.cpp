/*
 * Lists the join requests of one group and sends the accept or reject answer for a row. The
 * constructor draws a spinner and starts load(), which fills apps_ and redraws through rebuild().
 * A click runs handle() and then handleFlow(), which sends the answer and calls load() again, so
 * the row's final state comes from the fetched list and not from the click. busy_ links the two
 * halves: rebuild() reads it to disable buttons and handle() reads it to drop repeats. The
 * coroutines check their Alive guard after a wait, before they touch the page again.
 */
#include "ui/groups/group_info_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/reply_reader.h"
#include "im/session/im.h"
#include "imsdk/group_manager.h"
#include "imsdk/im_manager.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/list_page.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/page_scroll.h"
#include "ui/me/me_row.h"
#include "ui/theme/theme.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/common.h"

namespace fenk::ui::groups {

using i18n::t;

namespace {

// A missing key and a value of another type, null included, both give an empty QString, so callers
// need only test isEmpty() and a malformed entry cannot throw here.
QString appText(const Json& a, const char* key) {
    const auto it = a.find(key);
    return it != a.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

GroupApplicationsPage::GroupApplicationsPage(QString groupID, QWidget* parent)
    : Page(t("groupApplications.title"), "grouped", parent), groupID_(std::move(groupID)) {
    setObjectName("groupApplicationsPage");
    // loaded_ is still false here, so this first pass draws the spinner that stays until load()
    // redraws.
    rebuild();
    launch(this, load());
}

QCoro::Task<> GroupApplicationsPage::load() {
    Alive alive(this);
    // A copy: the page may be gone when the answer comes.
    const QString groupID = groupID_;
    // Matches are gathered in a local list, so apps_ keeps its old rows while the request runs. A
    // failed request leaves this list empty, and the page then shows the text for no requests.
    std::vector<Json> mine;
    try {
        Im& im = chats::im();
        auto ready = im.untilReady();
        co_await std::move(ready);
        if (!alive) co_return;
        auto asking = im.client().groupManager().getGroupApplicationListAsRecipient();
        const Json all = co_await std::move(asking);
        // The core answers for every group the user manages; keep this one's.
        if (all.is_array())
            for (const Json& a : all)
                if (a.is_object() && appText(a, "groupID") == groupID) mine.push_back(a);
    } catch (...) {
    }
    // The catch block also leads here, so the guard is checked again before the first write to a
    // member.
    if (!alive) co_return;
    apps_ = std::move(mine);
    loaded_ = true;
    rebuild();
}

// The index counts rows of apps_ as last drawn. With three requests 0 to 2 pass, while -1 and 3
// return without effect. The applicant's id is looked up at once, because a later load() may
// replace apps_ and shift the rows.
void GroupApplicationsPage::handle(int index, bool accept) {
    if (index < 0 || index >= count()) return;
    const QString userID = appText(apps_[size_t(index)], "userID");
    // A second click while the first answer is on its way does nothing.
    if (userID.isEmpty() || busy_.contains(userID)) return;
    launch(this, handleFlow(userID, accept));
}

// userID is taken by value so that it lives in the coroutine frame; the caller's string is gone
// once handle() returns.
QCoro::Task<> GroupApplicationsPage::handleFlow(QString userID, bool accept) {
    Alive alive(this);
    // The mark must come before the redraw, since rebuild() reads busy_ to decide whether this
    // applicant's buttons are enabled.
    busy_.insert(userID);
    rebuild();
    try {
        auto& groups = chats::im().client().groupManager();
        auto doing = accept ? groups.acceptGroupApplication(groupID_.toStdString(), userID.toStdString())
                            : groups.refuseGroupApplication(groupID_.toStdString(), userID.toStdString());
        co_await std::move(doing);
    } catch (...) {
        if (!alive) co_return;
        // After a failure the mark is lifted and the row redrawn, so the same applicant can be
        // answered again.
        busy_.remove(userID);
        rebuild();
        common::toast(this, common::errText(std::current_exception()));
        co_return;
    }
    if (!alive) co_return;
    // No redraw follows directly, because load() ends with one. The mark has to be gone by then,
    // or a request that is still open would come back with disabled buttons.
    busy_.remove(userID);
    auto reloading = load();
    co_await std::move(reloading);
}

void GroupApplicationsPage::rebuild() {
    while (QLayoutItem* item = bodyLayout()->takeAt(0)) {
        // deleteLater() matters because a click can lead here through handleFlow() while the
        // button is still emitting its signal; deleting it at once would destroy the sender during
        // its own call.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (!loaded_) {
        bodyLayout()->addWidget(new contacts::LoadingSpinner, 1, Qt::AlignCenter);
        return;
    }
    if (apps_.empty()) {
        auto* none = new QLabel(t("app.groups.groupInfoPage.noApps"));
        none->setObjectName("noApps");
        none->setProperty("role", "muted");
        bodyLayout()->addWidget(none, 1, Qt::AlignCenter);
        return;
    }
    QList<QWidget*> rows;
    for (size_t i = 0; i < apps_.size(); ++i) {
        const Json& a = apps_[i];
        auto* row = new QWidget;
        row->setObjectName("app_" + appText(a, "userID"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(16, 8, 16, 8);
        h->setSpacing(12);
        const QString face = appText(a, "userFaceURL");
        h->addWidget(new Avatar(appText(a, "userID"), appText(a, "nickname"),
                                face.isEmpty() ? std::nullopt : std::optional(face), 44));
        auto* texts = new QVBoxLayout;
        auto* name = new QLabel(appText(a, "nickname"));
        name->setFont(uiFont(15.5));
        texts->addWidget(name);
        if (const QString msg = appText(a, "reqMsg"); !msg.isEmpty()) {
            auto* sub = new QLabel(msg);
            sub->setProperty("role", "muted");
            sub->setWordWrap(true);
            texts->addWidget(sub);
        }
        h->addLayout(texts, 1);
        // 1 means accepted and -1 rejected, and both show a label. Another value, such as 0,
        // counts as still open and gets the two buttons.
        const qint64 result = api::integer(a, "handleResult");
        if (result == 1 || result == -1) {
            auto* done = new QLabel(t(result == 1 ? "groupApplications.accepted" : "groupApplications.rejected"));
            done->setProperty("role", "muted");
            h->addWidget(done);
        } else {
            auto* reject = new QPushButton(t("groupApplications.reject"));
            reject->setObjectName("reject");
            reject->setProperty("variant", "plain");
            auto* accept = new QPushButton(t("groupApplications.accept"));
            accept->setObjectName("accept");
            // The handlers capture the position, not a reference into apps_, because load()
            // replaces that vector while old buttons may still exist.
            const int index = int(i);
            const bool busy = busy_.contains(appText(a, "userID"));
            reject->setEnabled(!busy);
            accept->setEnabled(!busy);
            connect(reject, &QPushButton::clicked, this, [this, index] { handle(index, false); });
            connect(accept, &QPushButton::clicked, this, [this, index] { handle(index, true); });
            h->addWidget(reject);
            h->addWidget(accept);
        }
        rows << row;
    }
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 12, 0, 12);
    col->addWidget(me::meGroup(rows));
    col->addStretch(1);
    bodyLayout()->addWidget(pageScroll(content), 1);
}

}  // namespace fenk::ui::groups
