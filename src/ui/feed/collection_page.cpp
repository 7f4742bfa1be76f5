/*
 * Shows one collection of posts and carries out changes to it: moving or removing a post,
 * renaming, deleting. load fills name_, owner_ and notes_ from one reply, and refresh brings the
 * title, the status text and the view in line with the fields, so it has to follow a change to
 * them. move shows its result first and takes it back on failure, while the other changes wait for
 * the server. The page may close during a wait, so the coroutines hold a QPointer and test it
 * before touching members again.
 */
#include "ui/feed/collection_page.h"

#include "api/biz_api.h"
#include "api/reply_reader.h"
#include "feed/feed_helpers.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/feed/collection_view.h"
#include "ui/kit/navigator.h"
#include "ui/moments/post_list.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace fenk::ui::feed {

using fenk::moments::Moments;
using fenk::moments::MomentPost;

namespace {
constexpr int kCollNameLength = 20;
}  // namespace

CollectionPage::CollectionPage(QString collectionID, QWidget* parent)
    : Page(i18n::t(QStringLiteral("feed.coll.section")), QStringLiteral("bg"), parent), id_(std::move(collectionID)) {
    setObjectName(QStringLiteral("collection-page"));
    status_ = new QLabel(body());
    status_->setObjectName(QStringLiteral("coll-status"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    status_->setProperty("role", "muted");
    view_ = new CollectionView(this);
    bodyLayout()->addWidget(status_, 1);
    bodyLayout()->addWidget(view_, 1);
    // A tick repaints the view without refresh, as none of the page's fields change and no changed
    // signal is due.
    Moments::I().peopleTick.watch(this, [this](int) { view_->viewport()->update(); });
    refresh();
    fenk::detach(load(), "collection load");
}

bool CollectionPage::mine() const {
    const QString me = chats::im().userID.get().value_or(QString());
    // me is empty when no user is known, and owner_ can be empty too; without the first test the
    // two would match and the page would count as mine.
    return !owner_.isEmpty() && owner_ == me;
}

QCoro::Task<> CollectionPage::load() {
    QPointer<CollectionPage> self(this);
    try {
        auto job = chats::im().biz().collection(id_);
        const Json reply = co_await job;
        // Only this reply's notes: a further page of the collection is not asked for.
        const auto page = moments::readPostPage(Json{{"posts", api::member(reply, "posts")}});
        // The calls up to the check of self go to the shared store and touch no member of the
        // page, so they may run even if it has closed.
        Moments::I().remember(page.posts);
        const QString owner = api::textOf(api::member(reply, "owner"));
        if (!owner.isEmpty()) Moments::I().ensurePeople({owner});
        if (!self) co_return;
        name_ = api::textOf(api::member(reply, "name"));
        owner_ = owner;
        notes_ = page.posts;
    } catch (...) {
        if (!self) co_return;
        error_ = common::errText(std::current_exception());
    }
    // Reached after success and failure alike. loading_ has to be false before refresh, or the
    // view would stay hidden; loaded is emitted even when error_ is set.
    loading_ = false;
    refresh();
    emit loaded();
}

void CollectionPage::refresh() {
    setTitle(name_.isEmpty() ? i18n::t(QStringLiteral("feed.coll.section")) : name_);
    // The status text and the view take turns: while loading or after an error the view is hidden,
    // and an error's text goes before the loading text.
    status_->setVisible(loading_ || error_.has_value());
    status_->setText(error_ ? *error_ : i18n::t(QStringLiteral("common.loading")));
    view_->setVisible(!loading_ && !error_);
    view_->changed();
    emit changed();
}

QCoro::Task<> CollectionPage::move(int row, int step) {
    const QList<MomentPost> before = notes_;
    const QList<MomentPost> after = fenk::feed::moveItem(before, row, step);
    // A result of another length is not taken as a move: the ids below are sent as the
    // collection's order, so none may be lost or added.
    if (after.size() != before.size()) co_return;
    QPointer<CollectionPage> self(this);
    notes_ = after;
    refresh();
    QStringList ids;
    for (const auto& n : after) ids << n.id;
    try {
        auto job = chats::im().biz().putCollection(id_, std::nullopt, ids);
        co_await job;
    } catch (...) {
        if (!self) co_return;
        // The server kept the old order: show it again.
        notes_ = before;
        refresh();
        common::toast(this, common::errText(std::current_exception()));
    }
}

QCoro::Task<> CollectionPage::remove(MomentPost note) {
    QPointer<CollectionPage> self(this);
    auto asking = common::confirm(this, i18n::t(QStringLiteral("feed.coll.remove")),
                                  {.body = i18n::t(QStringLiteral("feed.coll.removeMsg")),
                                   .ok = i18n::t(QStringLiteral("feed.coll.remove")),
                                   .danger = true});
    // self is tested after the wait, since the page may close while the dialog is open.
    if (!co_await std::move(asking) || !self) co_return;
    try {
        auto job = chats::im().biz().removeFromCollection(id_, note.id);
        co_await job;
        if (!self) co_return;
        notes_.removeIf([&](const MomentPost& p) { return p.id == note.id; });
        refresh();
    } catch (...) {
        if (self) common::toast(this, common::errText(std::current_exception()));
    }
}

QCoro::Task<> CollectionPage::rename() {
    QPointer<CollectionPage> self(this);
    auto asking = common::prompt(this, i18n::t(QStringLiteral("feed.coll.rename")), kCollNameLength, {.initial = name_});
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self || !answer) co_return;
    const QString wanted = answer->trimmed();
    // The trimmed text counts, so spaces alone, or the old name with a space after it, send no
    // request.
    if (wanted.isEmpty() || wanted == name_) co_return;
    try {
        auto job = chats::im().biz().putCollection(id_, wanted);
        const Json reply = co_await job;
        if (!self) co_return;
        const Json& named = api::member(reply, "name");
        // The name in the reply wins over the typed one; if it is null, the typed one is kept.
        name_ = named.is_null() ? wanted : api::textOf(named);
        refresh();
    } catch (...) {
        if (self) common::toast(this, common::errText(std::current_exception()));
    }
}

QCoro::Task<> CollectionPage::deleteCollection() {
    QPointer<CollectionPage> self(this);
    auto asking = common::confirm(this, i18n::t(QStringLiteral("feed.coll.delete")),
                                  {.body = i18n::t(QStringLiteral("feed.coll.deleteMsg")),
                                   .ok = i18n::t(QStringLiteral("common.delete")),
                                   .danger = true});
    if (!co_await std::move(asking) || !self) co_return;
    try {
        auto job = chats::im().biz().deleteCollection(id_);
        co_await job;
        // Closes the page just when another lies below it in the navigator; as the sole page, or
        // outside a navigator, it stays.
        if (self && self->navigator() && self->navigator()->depth() > 1) self->finish();
    } catch (...) {
        if (self) common::toast(this, common::errText(std::current_exception()));
    }
}

}  // namespace fenk::ui::feed

#include "moc_collection_page.cpp"
