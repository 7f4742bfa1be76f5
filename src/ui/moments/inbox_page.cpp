/*
 * Loads the inbox page by page and keeps the notes that a child list shows. The constructor
 * connects the changed signal to the list and starts the first load. A load that gets past its
 * guards emits changed when it begins and, if the page still exists, again when it ends, so the
 * list can reload from the notes, loading, done and error state. The loading flag keeps two loads
 * from overlapping.
 */
#include "ui/moments/inbox_page.h"

#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include "api/biz_api.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "im/session/im_async.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/moments/inbox_list.h"
#include "ui/widgets/common.h"

namespace fenk::ui::moments {

using fenk::moments::MomentNote;
using fenk::moments::Moments;

InboxPage::InboxPage(QWidget* parent) : Page(i18n::t("momentInbox.title"), "bg", parent) {
    setObjectName("momentsInboxPage");
    list_ = new InboxList(*this, body());
    bodyLayout()->addWidget(list_);
    // Connected before load(), which runs at once up to its first wait and emits changed on the
    // way.
    connect(this, &InboxPage::changed, list_, &InboxList::reload);
    load();
}

QCoro::Task<> InboxPage::load(bool more) {
    if (loading_) co_return;
    if (more && (done_ || notes_.isEmpty())) co_return;
    QPointer<InboxPage> self(this);
    loading_ = true;
    emit changed();
    std::optional<QString> cursor;
    if (more) cursor = QString::number(notes_.last().at.toMSecsSinceEpoch());
    try {
        auto job = chats::im().biz().momentsInbox(cursor, kPage);
        const QList<Json> page = co_await job;
        if (!self) co_return;
        QList<MomentNote> got;
        for (const Json& item : page)
            if (item.is_object()) got << MomentNote::fromJson(item);
        // Seeded with the ids on screen only when appending; a fresh load replaces the list. With
        // 20 notes shown, a further page of 20 that repeats one of them adds 19, giving 39, and
        // done_ stays false.
        QSet<QString> shown;
        if (more)
            for (const auto& n : notes_) shown.insert(n.id);
        QList<MomentNote> next = more ? notes_ : QList<MomentNote>();
        int added = 0;
        QStringList actors;
        for (const auto& n : got) {
            if (shown.contains(n.id)) continue;
            shown.insert(n.id);
            next << n;
            actors << n.actor;
            ++added;
        }
        notes_ = std::move(next);
        // The boundary is read inclusively: a full page that brought nothing
        // new has nothing after it either.
        done_ = page.size() < kPage || (more && added == 0);
        error_.reset();
        Moments::I().ensurePeople(actors);
        if (!more) im_async::spawn(Moments::I().markInboxRead());
    } catch (...) {
        // The catch block runs after a wait too, so the page may be gone here as well.
        if (!self) co_return;
        error_ = common::errText(std::current_exception());
    }
    loading_ = false;
    emit changed();
}

}  // namespace fenk::ui::moments

#include "moc_inbox_page.cpp"
