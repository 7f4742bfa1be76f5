/*
 * Schedules messages from an open chat and keeps the chat's list of scheduled ones fresh. Composer
 * text passes through the time question, the translation and the back end, while picked media is
 * uploaded and then added one item at a time. opened() starts the periodic refresh; closing()
 * stops it and sets disposed_, after which no late answer may reach the list. Each change of the
 * list goes through setScheduled(), whose changed() signal is wired to the page's composer
 * refresh.
 */
#include "ui/scheduled/chat_scheduling.h"

#include "api/biz_api.h"
#include "im/kinds/burn_rules.h"
#include "im/pipeline/scheduled_drafts.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/bot/bot_extras.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/edit/chat_edit.h"
#include "ui/chat/reply/chat_reply.h"
#include "ui/chat/translate/draft_translation.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/scheduled/schedule_time.h"
#include "ui/scheduled/schedule_upload.h"
#include "ui/scheduled/scheduled_msgs_page.h"
#include "ui/widgets/common.h"

#include <stdexcept>

namespace fenk::ui::scheduled {

// The page is also the QObject parent, so it owns this object and page_ needs no ownership of its
// own.
ChatScheduling::ChatScheduling(chat::ChatPage& page) : QObject(&page), page_(page) {
    page.addFeature(this);
    connect(this, &ChatScheduling::changed, &page, &chat::ChatPage::refreshComposer);
}

// One function object is shared by all chats, so a replacement put in here stays in force until it
// is set back.
UploadScheduleItem& ChatScheduling::uploadHook() {
    static UploadScheduleItem upload;
    return upload;
}

void ChatScheduling::opened() {
    // The launch after this line loads the list at once instead of leaving it to the timer.
    _scheduledTimer = Clock::I().periodic(kRefreshMs, this, [this] { launch(&page_, _refreshScheduled()); });
    launch(&page_, _refreshScheduled());
}

void ChatScheduling::closing() {
    // Cancelling the timer does not stop a refresh that is already waiting for its answer; this
    // flag is what makes it drop the result.
    disposed_ = true;
    _scheduledTimer.cancel();
}

bool ChatScheduling::editingNow() const {
    // A page without the edit feature gives null here, which counts as not editing.
    const auto* edits = page_.feature<chat::edit::ChatEdit>();
    return edits && edits->editing().has_value();
}

void ChatScheduling::fillComposer(ComposerArgs& a) {
    // A channel's own list (a feature added earlier) may have taken the tool.
    if (!a.onSchedule && _scheduleOffered()) a.onSchedule = [this] { launch(&page_, _scheduleText()); };
    a.scheduledCount = count();
    // Set even while the schedule tool is not offered, for example during an edit, so messages
    // already scheduled stay reachable.
    a.onOpenScheduled = [this] { launch(&page_, _openScheduledMsgs()); };
}

// Groups qualify unless they are channels. A one-to-one chat needs a known peer that is neither a
// bot nor one of the two named accounts.
bool ChatScheduling::_scheduleChat() const {
    if (page_.who().isGroup()) return !page_.groupState().channel;
    const QString peer = page_.who().peer.value_or(QString());
    return !chat::botui::isBotChat(page_) && !peer.isEmpty() && peer != QLatin1String("fenkservice") &&
           peer != QLatin1String("fenknotice");
}

// Narrower than _scheduleChat(): it adds conditions that come and go, such as a running edit.
// count() uses the wider test, so the number does not vanish during an edit.
bool ChatScheduling::_scheduleOffered() const {
    return _scheduleChat() && !page_.disabledReason() && !editingNow();
}

void ChatScheduling::setScheduled(QList<ScheduledMsg> list) {
    _scheduled = std::move(list);
    emit changed();
}

QCoro::Task<> ChatScheduling::_refreshScheduled() {
    if (!_scheduleChat()) {
        // A chat can stop qualifying once its group state is known. The emptiness test keeps each
        // timer tick from emitting changed() for nothing.
        if (!_scheduled.isEmpty() && !disposed_) setScheduled({});
        co_return;
    }
    Alive alive(this);
    try {
        auto loading = page_.im().biz().scheduledMsgs(page_.who().cid);
        QList<ScheduledMsg> list = co_await std::move(loading);
        // alive must be tested first, because disposed_ is a member and may not be read once this
        // object is destroyed.
        if (alive && !disposed_) setScheduled(std::move(list));
    } catch (...) {
        // The old list stays; the next refresh tries again.
    }
}

void ChatScheduling::_scheduledDone(const QDateTime& at) {
    if (disposed_) return;
    common::toast(&page_, i18n::t("chat.schedule.done", {{"time", scheduled_messages::scheduleWhenLabel(at)}}));
    launch(&page_, _refreshScheduled());
}

void ChatScheduling::_scheduleFailed(const QString& err) {
    if (disposed_) return;
    common::toast(&page_, i18n::t("channels.scheduleFailed", {{"err", err}}));
    // A failed request does not prove that nothing was stored, so the list is fetched again here
    // too.
    launch(&page_, _refreshScheduled());
}

// Takes the text as it stands when the tool is pressed and keeps that copy through every wait.
// Leaving the time question or getting no outgoing text ends the flow with the composer untouched.
QCoro::Task<> ChatScheduling::_scheduleText() {
    Composer* composer = page_.composer();
    const QString text = composer->text().trimmed();
    if (text.isEmpty() || !_scheduleOffered()) co_return;
    Alive alive(this);
    auto asking = scheduled_messages::askScheduleTime(&page_);
    const std::optional<QDateTime> at = co_await std::move(asking);
    if (!at || !alive || disposed_) co_return;
    auto translating = page_.feature<chat::translate::DraftTranslation>()->outgoingText(text);
    const std::optional<QString> outgoing = co_await std::move(translating);
    if (!outgoing || !alive || disposed_) co_return;
    // Read only after the time question and the translation, so the quote is the one set at that
    // moment, not the one set when the tool was pressed.
    auto* replying = page_.feature<chat::reply::ChatReply>();
    const std::optional<imsdk::ImMessage> reply = replying->replyTo();
    const ScheduleDraft draft = scheduled_msgs::textDraft(*outgoing, reply);
    try {
        auto adding = page_.im().biz().addScheduledMsg(page_.who().cid, *at, draft);
        co_await std::move(adding);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive) _scheduleFailed(err);
        co_return;
    }
    if (!alive || disposed_) co_return;
    // Text typed while the request ran stays.
    if (composer->text().trimmed() == text) composer->clear();
    // The quote is dropped only if it is still the same message; one chosen while the request ran
    // is kept.
    if (reply && replying->replyTo() && replying->replyTo()->clientMsgID() == reply->clientMsgID())
        replying->setReplyTo(std::nullopt);
    _scheduledDone(*at);
}

// done counts items whose upload and add have both succeeded. With three items and a failure on
// the second, done is 1, the toast reports 1 of 3 and mid(1) hands back the second and third. An
// empty list also comes back when this object was destroyed during a wait.
QCoro::Task<QList<ScheduleItem>> ChatScheduling::_scheduleMedia(QList<ScheduleItem> items, QString caption,
                                                                QDateTime at) {
    Alive alive(this);
    const qsizetype total = items.size();
    qsizetype done = 0;
    try {
        // Tests put their own upload in the hook; otherwise this session's core uploads.
        const ScheduleUploadFn viaCore = schedule_upload::coreUpload(page_.im());
        // A copy, so the function used by this run stays the same across the waits even if the
        // hook is replaced meanwhile.
        UploadScheduleItem upload = uploadHook();
        if (!upload)
            upload = [viaCore](ScheduleItem item) { return schedule_upload::uploadItem(viaCore, std::move(item)); };
        // Uploaded and added one after another; the caption rides on the first.
        for (const ScheduleItem& item : std::as_const(items)) {
            auto uploading = upload(item);
            const auto content = co_await std::move(uploading);
            if (!alive) co_return {};
            const auto drafts = scheduled_msgs::mediaDrafts({content}, done == 0 ? caption : QString());
            auto adding = page_.im().biz().addScheduledMsg(page_.who().cid, at, drafts.front());
            co_await std::move(adding);
            if (!alive) co_return {};
            // Raised only after the add was answered, so an item that was uploaded but not added
            // is handed back for the retry.
            ++done;
        }
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (!alive) co_return {};
        // Those already added stay scheduled: say how many, and hand back the rest.
        if (done > 0)
            common::toast(&page_, i18n::t("chat.schedule.partial", {{"done", QString::number(done)},
                                                                     {"total", QString::number(total)},
                                                                     {"err", err}}));
        else
            common::toast(&page_, i18n::t("channels.scheduleFailed", {{"err", err}}));
        launch(&page_, _refreshScheduled());
        co_return items.mid(done);
    }
    _scheduledDone(at);
    co_return {};
}

QCoro::Task<> ChatScheduling::_openScheduledMsgs() {
    Navigator* nav = page_.navigator();
    if (!nav) co_return;
    Alive alive(this);
    // The page's callback may run when this object is gone, so it holds its own copy of alive and
    // tests it before any member.
    auto* list = new ScheduledMsgsPage(page_.im().biz(), page_.who().cid,
                                       [this, alive](QList<ScheduledMsg> loaded) {
                                           if (alive && !disposed_) setScheduled(std::move(loaded));
                                       });
    auto pushing = nav->pushFor<bool>(list);
    co_await std::move(pushing);
    if (!alive || disposed_) co_return;
    // Runs once the list page has closed, to pick up whatever changed while it was open.
    auto refreshing = _refreshScheduled();
    co_await std::move(refreshing);
}

}  // namespace fenk::ui::scheduled

#include "moc_chat_scheduling.cpp"
