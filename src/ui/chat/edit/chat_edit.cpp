// Editing from the chat screen: entering and leaving edit mode, saving an
// edit (of a text or a media caption) through the back end, and fetching the
// edits made on other devices for the messages on screen.
#include "ui/chat/edit/chat_edit.h"
#include "ui/chat/chat_page.h"

#include "api/app_config.h"
#include "api/reply_reader.h"
#include "im/kinds/caption.h"
#include "im/kinds/im_message_rules.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/find_message.h"
#include "ui/chat/message_list.h"
#include "ui/chat/reply/chat_reply.h"
#include "ui/composer/attach/send_preview.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

#include <algorithm>
#include <utility>

namespace fenk::ui::chat::edit {

namespace {

QString editQs(const std::string& s) {
    return QString::fromStdString(s);
}

constexpr int kEditBatch = 100;

}  // namespace

ChatEdit::ChatEdit(ChatPage& page) : QObject(&page), page_(page) {
    page.addFeature(this);
}

void ChatEdit::opened() {
    // An edit made elsewhere (another device, the other side) shows at once.
    connect(&page_.im(), &Im::editNotices, this, [this](const EditNotice& n) {
        if (n.conversationID == page_.who().cid) page_.applyEdits({n.clientMsgID});
    });
    // After the other features heard of the page: its messages' edits are asked for.
    connect(&page_, &ChatPage::paged, this, [this] {
        // A page at the newer end of a window goes behind, not in front: the
        // whole window is looked at then (those asked before are skipped).
        const auto& st = page_.listState();
        const bool whole = !std::exchange(pagedOnce_, true) || st.pagedNewer > 0;
        launch(&page_, _fetchEdits(whole ? -1 : st.pagedCount));
    });
}

void ChatEdit::fillComposer(ComposerArgs& a) {
    a.editing = editing_;
    a.onCancelEdit = [this] { _stopEditing(); };
    a.onEditLast = [this] { _editLast(); };
}

QCoro::Task<std::optional<QString>> ChatEdit::outgoingText(QString text) {
    if (!editing_) co_return text;
    auto saving = _saveEdit(*editing_, text);
    co_await std::move(saving);
    co_return std::nullopt;
}

void ChatEdit::_startEdit(const imsdk::ImMessage& m) {
    // Media keep their picture: only the caption changes, in its own dialog.
    if (caption::captionKind(m.json())) {
        launch(&page_, _editCaption(m));
        return;
    }
    page_.feature<chat::reply::ChatReply>()->setReplyTo(std::nullopt, false);
    editing_ = m;
    page_.composer()->setText(msg_rules::textOf(m));
    page_.refreshComposer();
}

void ChatEdit::_editLast() {
    const api::PublicConfig& c = api::AppConfig::I().c();
    const msg_rules::Me mine =
        page_.who().me.isEmpty() ? msg_rules::Me() : msg_rules::Me(page_.who().me);
    if (page_.disabledReason()) return;
    const auto& msgs = page_.messages();
    for (size_t i = msgs.size(); i-- > 0;) {
        if (msg_rules::canEdit(msgs[i], mine, c.editEnabled, c.editMinutes)) {
            _startEdit(msgs[i]);
            return;
        }
    }
}

void ChatEdit::_stopEditing() {
    editing_.reset();
    page_.composer()->clear();
    page_.refreshComposer();
}

void ChatEdit::_reEdit(const QString& text) {
    page_.feature<chat::reply::ChatReply>()->setReplyTo(std::nullopt, false);
    editing_.reset();
    page_.composer()->setText(text);
    page_.refreshComposer();
}

QCoro::Task<> ChatEdit::_saveEdit(imsdk::ImMessage m, QString text) {
    if (text == msg_rules::textOf(m)) {
        _stopEditing();
        co_return;
    }
    Alive alive(&page_);
    Im& im = page_.im();  // the service: the page may be gone after a wait
    const QString id = editQs(m.clientMsgID());
    try {
        auto seqTask = find_message::seqOf(&page_, page_.im(), page_.who().cid, m);
        const qint64 seq = co_await std::move(seqTask);
        if (!alive) co_return;
        if (seq < 1) {
            page_.say(i18n::t("chat.editNotDelivered"));
            co_return;
        }
        auto saving = im.biz().editMessage(page_.who().cid, seq, text);
        const Json reply = co_await std::move(saving);
        const qint64 at = api::integer(reply, "editedAt");
        im.setEdit(id, text, at);
        if (!alive) co_return;
        _stopEditing();
        page_.applyEdits({id});
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (!alive) co_return;
        page_.say(i18n::t("chat.editFailed", {{"err", err}}));
    }
}

QCoro::Task<> ChatEdit::_editCaption(imsdk::ImMessage m) {
    Alive alive(&page_);
    const QString old = caption::captionOf(m.json());
    auto asking = send_preview::editCaption(&page_, old);
    const std::optional<QString> caption = co_await std::move(asking);
    if (!caption || *caption == old || !alive || !isOpen(&page_)) co_return;
    Im& im = page_.im();
    const QString id = editQs(m.clientMsgID());
    try {
        auto seqTask = find_message::seqOf(&page_, page_.im(), page_.who().cid, m);
        const qint64 seq = co_await std::move(seqTask);
        if (!alive) co_return;
        if (seq < 1) {
            page_.say(i18n::t("chat.editNotDelivered"));
            co_return;
        }
        auto saving = im.biz().editMessage(page_.who().cid, seq, *caption);
        const Json reply = co_await std::move(saving);
        const qint64 at = api::integer(reply, "editedAt");
        im.setEdit(id, *caption, at);
        if (!alive) co_return;
        page_.applyEdits({id});
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (!alive) co_return;
        page_.say(i18n::t("chat.editFailed", {{"err", err}}));
    }
}

QCoro::Task<> ChatEdit::_fetchEdits(int front) {
    if (fetching_) {
        // This page waits: the next ask looks at it too (pages go in front).
        unasked_ = front < 0 || unasked_ < 0 ? -1 : unasked_ + front;
        co_return;
    }
    const auto& msgs = page_.messages();
    // After a page only its messages (and those a failed ask left) are new:
    // the rest were asked before, so a long history is not walked again.
    size_t end = msgs.size();
    if (front >= 0 && unasked_ >= 0) end = std::min(msgs.size(), size_t(front) + size_t(unasked_));
    unasked_ = 0;
    QStringList candidates;
    for (size_t i = 0; i < end; ++i) {
        const auto& m = msgs[i];
        const QString id = editQs(m.clientMsgID());
        if (msg_rules::editableKind(m) && m.status() == imsdk::kMsgSent && !page_.im().editsFetched.contains(id))
            candidates << id;
    }
    // Those are newer than any page in front: they go last, with the newest.
    for (const QString& id : std::as_const(unanswered_))
        if (!candidates.contains(id) && !page_.im().editsFetched.contains(id)) candidates << id;
    unanswered_.clear();
    if (candidates.isEmpty()) co_return;
    Alive alive(&page_);
    Im& im = page_.im();
    const QString cid = page_.who().cid;
    fetching_ = true;
    // Newest first, a hundred at a time, from the one walk above: walking the
    // history again for each hundred made catching up a long history cost
    // its length squared.
    qsizetype left = candidates.size();
    while (left > 0) {
        const qsizetype from = std::max<qsizetype>(0, left - kEditBatch);
        const QStringList batch = candidates.mid(from, left - from);
        left = from;
        bool ok = false;
        try {
            auto asking = im.biz().fetchEditsAt(cid, batch);
            const api::BizApi::Edits reply = co_await std::move(asking);
            ok = true;
            for (const QString& id : batch) im.editsFetched.insert(id);
            bool changed = false;
            for (auto it = reply.edits.cbegin(); it != reply.edits.cend(); ++it)
                changed |= im.takeFetchedEdit(it.key(), it.value(), reply.editedAt.value(it.key(), 0));
            if (changed && alive) {
                QSet<QString> edited;
                for (auto it = reply.edits.cbegin(); it != reply.edits.cend(); ++it) edited.insert(it.key());
                page_.applyEdits(edited);
            }
        } catch (...) {
            // The ids stay unmarked and the next ask takes the newest of them again.
        }
        if (!alive) co_return;
        if (!ok) {
            unanswered_ = batch;
            fetching_ = false;
            co_return;
        }
    }
    fetching_ = false;
    // The pages that came while the asks were on their way.
    if (unasked_ != 0) {
        auto again = _fetchEdits(0);
        co_await std::move(again);
    }
}

}  // namespace fenk::ui::chat::edit

#include "moc_chat_edit.cpp"
