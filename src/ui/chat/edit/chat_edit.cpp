// Editing from the chat screen: entering and leaving edit mode, saving an
// edit (of a text or a media caption) through the back end, applying edits from elsewhere, and fetching the
// edits made on other devices for the messages on screen.
#include "ui/chat/chat_page.h"

#include "api/app_config.h"
#include "api/reply_reader.h"
#include "im/kinds/im_message_rules.h"
#include "im/kinds/caption.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/message_list.h"
#include "ui/composer/attach/send_preview.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

namespace fenk::ui::chat {

namespace {

QString editQs(const std::string& s) {
    return QString::fromStdString(s);
}

constexpr int kEditBatch = 100;
constexpr int kSeqLookups = 6;
constexpr qint64 kSeqLookupGapMs = 500;

}  // namespace

void ChatPage::_startEdit(const ImMessage& m) {
    // Media keep their picture: only the caption changes, in its own dialog.
    if (caption::captionKind(m.json())) {
        launch(this, _editCaption(m));
        return;
    }
    _replyTo.reset();
    _editing = m;
    composer_->setText(msg_rules::textOf(m));
    refreshComposer();
}

void ChatPage::_editLast() {
    const api::PublicConfig& c = api::AppConfig::I().c();
    const msg_rules::Me mine = me().isEmpty() ? msg_rules::Me() : msg_rules::Me(me());
    if (_disabledReason()) return;
    for (size_t i = _msgs.size(); i-- > 0;) {
        if (msg_rules::canEdit(_msgs[i], mine, c.editEnabled, c.editMinutes)) {
            _startEdit(_msgs[i]);
            return;
        }
    }
}

void ChatPage::_stopEditing() {
    _editing.reset();
    composer_->clear();
    refreshComposer();
}

void ChatPage::_reEdit(const QString& text) {
    _replyTo.reset();
    _editing.reset();
    composer_->setText(text);
    refreshComposer();
}

QCoro::Task<qint64> ChatPage::_seqOf(ImMessage m) {
    if (m.seq() > 0) co_return m.seq();
    Alive alive(this);
    const Json ask = Json::array({Json{{"conversationID", cid().toStdString()},
                                       {"clientMsgIDList", Json::array({m.clientMsgID()})}}});
    for (int i = 0; i < kSeqLookups; ++i) {
        if (i > 0) {
            auto wait = after(this, kSeqLookupGapMs);
            co_await std::move(wait);
        }
        try {
            auto find = _im.client().messageManager().findMessageList(ask);
            const Json found = co_await std::move(find);
            if (!alive) co_return 0;
            const Json items = api::list(found, "findResultItems");
            if (items.is_array() && !items.empty() && items[0].is_object()) {
                for (const Json& f : api::list(items[0], "messageList")) {
                    if (!f.is_object()) continue;
                    const qint64 seq = api::integer(f, "seq");
                    if (seq > 0) co_return seq;
                }
            }
        } catch (...) {
            // Not stored yet: ask again.
        }
    }
    co_return 0;
}

QCoro::Task<> ChatPage::_saveEdit(ImMessage m, QString text) {
    if (text == msg_rules::textOf(m)) {
        _stopEditing();
        co_return;
    }
    Alive alive(this);
    const QString id = editQs(m.clientMsgID());
    try {
        auto seqTask = _seqOf(m);
        const qint64 seq = co_await std::move(seqTask);
        if (!alive) co_return;
        if (seq < 1) {
            _say(i18n::t("chat.editNotDelivered"));
            co_return;
        }
        auto saving = _im.biz().editMessage(cid(), seq, text);
        const Json reply = co_await std::move(saving);
        const qint64 at = api::integer(reply, "editedAt");
        _im.setEdit(id, text, at);
        if (!alive) co_return;
        _stopEditing();
        _applyEdit(id);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (!alive) co_return;
        _say(i18n::t("chat.editFailed", {{"err", err}}));
    }
}

QCoro::Task<> ChatPage::_editCaption(ImMessage m) {
    Alive alive(this);
    const QString old = caption::captionOf(m.json());
    auto asking = send_preview::editCaption(this, old);
    const std::optional<QString> caption = co_await std::move(asking);
    if (!caption || *caption == old || !alive || !isOpen(this)) co_return;
    const QString id = editQs(m.clientMsgID());
    try {
        auto seqTask = _seqOf(m);
        const qint64 seq = co_await std::move(seqTask);
        if (!alive) co_return;
        if (seq < 1) {
            _say(i18n::t("chat.editNotDelivered"));
            co_return;
        }
        auto saving = _im.biz().editMessage(cid(), seq, *caption);
        const Json reply = co_await std::move(saving);
        const qint64 at = api::integer(reply, "editedAt");
        _im.setEdit(id, *caption, at);
        if (!alive) co_return;
        _applyEdit(id);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (!alive) co_return;
        _say(i18n::t("chat.editFailed", {{"err", err}}));
    }
}

void ChatPage::_applyEdit(const QString& clientMsgID) {
    const int at = indexOf(clientMsgID.toStdString());
    if (at < 0 || !isOpen(this)) return;
    _msgs[size_t(at)] = _ed(_msgs[size_t(at)]);
    list_->invalidate(clientMsgID);
    _rebuild();
    _cacheSoon();
}

QCoro::Task<> ChatPage::_fetchEdits() {
    if (_fetchingEdits) co_return;
    QStringList candidates;
    for (const auto& m : _msgs) {
        const QString id = editQs(m.clientMsgID());
        if (msg_rules::editableKind(m) && m.status() == imsdk::kMsgSent && !_im.editsFetched.contains(id))
            candidates << id;
    }
    if (candidates.isEmpty()) co_return;
    // Newest first: the last (newest) 100 of the list.
    const QStringList batch = candidates.size() <= kEditBatch ? candidates : candidates.mid(candidates.size() - kEditBatch);
    Alive alive(this);
    _fetchingEdits = true;
    bool ok = false;
    try {
        auto asking = _im.biz().fetchEditsAt(cid(), batch);
        const api::BizApi::Edits reply = co_await std::move(asking);
        ok = true;
        for (const QString& id : batch) _im.editsFetched.insert(id);
        bool changed = false;
        for (auto it = reply.edits.cbegin(); it != reply.edits.cend(); ++it)
            changed |= _im.takeFetchedEdit(it.key(), it.value(), reply.editedAt.value(it.key(), 0));
        if (changed && alive) {
            for (auto& m : _msgs) {
                if (reply.edits.contains(editQs(m.clientMsgID()))) list_->invalidate(editQs(m.clientMsgID()));
                m = _ed(std::move(m));
            }
            _rebuild();
            _cacheSoon();
        }
    } catch (...) {
        // Ignored: the ids stay unmarked and the next page load asks again.
    }
    if (!alive) co_return;
    _fetchingEdits = false;
    if (ok && batch.size() < candidates.size()) {
        auto again = _fetchEdits();
        co_await std::move(again);
    }
}

}  // namespace fenk::ui::chat
