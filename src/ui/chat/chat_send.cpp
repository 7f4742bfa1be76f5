// Sending from the chat screen: the composer's text (plain, with mentions,
// quoting what a feature says it answers) and the one path of every message
// into Outbox.
#include "ui/chat/chat_page.h"

#include "im/kinds/im_message_rules.h"
#include "im/kinds/kind_hooks.h"
#include "im/pipeline/outbox.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/feature/chat_feature.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/message_list.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"
#include "util/text/text_util.h"

namespace fenk::ui::chat {

namespace {
QString sendQs(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

void ChatPage::focusComposer() {
    ++_focusTick;
    composer_->takeFocus();
}

QCoro::Task<> ChatPage::sendText() {
    const QString typed = composer_->text();
    const QString text = typed.trimmed();
    if (text.isEmpty() || _creatingText) co_return;
    if (notReady()) co_return;
    Alive alive(this);
    // Each feature may take the text (edit mode saves it) or change it
    // (draft translation); none: nothing more goes out.
    std::optional<QString> translated = text;
    for (ChatFeature* f : std::vector<ChatFeature*>(features_)) {
        auto taking = f->outgoingText(*translated);
        translated = co_await std::move(taking);
        if (!alive || !translated) co_return;
    }
    const QString outgoing = *translated;
    // The composer takes no more; a translation can still come out longer.
    if (outgoing.size() > text_util::kMaxMessageText) {
        common::toast(this, i18n::t("composer.desk.tooLong", {{"n", QString::number(text_util::kMaxMessageText)}}));
        co_return;
    }
    // The message the text answers (the reply feature's).
    std::optional<ImMessage> reply;
    for (const ChatFeature* f : features_)
        if ((reply = f->quoted())) break;
    QStringList mentions;
    QHash<QString, QString> mentioned;
    if (ids_.isGroup() && !gs_.channel) {
        for (const ChatFeature* f : features_) f->fillMentions(mentioned);
        std::vector<std::pair<QString, QString>> names;
        for (auto it = mentioned.cbegin(); it != mentioned.cend(); ++it) names.emplace_back(it.key(), it.value());
        mentions = text_util::parseAt(outgoing, names, gs_.myRole >= 60, i18n::t("app.chat.chatPage.everyone"));
    }
    _creatingText = true;
    std::optional<ImMessage> created;
    try {
        auto& mm = _im.client().messageManager();
        if (!mentions.isEmpty()) {
            std::vector<std::string> ids;
            Json infos = Json::array();
            for (const QString& id : mentions) {
                ids.push_back(id.toStdString());
                const QString name = id == text_util::kAtAllTag ? i18n::t("app.chat.chatPage.everyone")
                                                                 : mentioned.value(id);
                infos.push_back({{"atUserID", id.toStdString()}, {"groupNickname", name.toStdString()}});
            }
            auto create = mm.createTextAtMessage(outgoing.toStdString(), ids, infos, reply);
            created = co_await std::move(create);
        } else if (reply) {
            auto create = mm.createQuoteMessage(outgoing.toStdString(), *reply);
            created = co_await std::move(create);
        } else {
            auto create = mm.createTextMessage(outgoing.toStdString());
            created = co_await std::move(create);
        }
    } catch (...) {
        // Nothing was sent: the text and the reply stay for another try.
        const QString err = common::errText(std::current_exception());
        if (!alive) co_return;
        _creatingText = false;
        say(i18n::t("chat.sendFailedKept", {{"err", err}}));
        co_return;
    }
    if (!alive) co_return;
    _creatingText = false;
    // Cleared only now that the message exists; text typed meanwhile stays.
    if (composer_->text() == typed) composer_->clear();
    for (ChatFeature* f : std::vector<ChatFeature*>(features_)) f->textSent(reply);
    refreshComposer();
    auto sending = send(std::move(*created));
    co_await std::move(sending);
}

QCoro::Task<> ChatPage::send(ImMessage m) {
    Alive alive(this);
    if (st_.newerLeft) {
        // What is sent goes after the newest: the list goes back there first.
        launch(this, backToNewest());
    }
    m = outbox_.current(m);
    m.setStatus(imsdk::kMsgSending);
    if (m.sendID().empty()) m.set("sendID", who().me.toStdString());
    if (m.createTime() <= 0) m.set("createTime", Clock::I().nowMs());
    if (m.sendTime() <= 0) m.set("sendTime", m.createTime());
    const QString id = sendQs(m.clientMsgID());
    st_.failReasons.remove(id);
    _upsert(m);
    list_->invalidate(id);
    rebuildRows();
    list_->animateToOffset(0, 200);
    try {
        auto submit = outbox_.submit(m, ids_.peer, ids_.groupID);
        auto sent = co_await std::move(submit);
        if (!alive || !sent) co_return;
        // Let go with the newer end of the window meanwhile: the pages back bring it.
        if (st_.newerLeft && indexOf(sent->clientMsgID()) < 0 && indexOf(m.clientMsgID()) < 0) co_return;
        _upsert(*sent);
        list_->invalidate(sendQs(sent->clientMsgID()));
        rebuildRows();
        cacheSoon();
        _readsSoon();
    } catch (...) {
        const auto reason = outbox::failReasonOf(std::current_exception());
        if (!alive) co_return;
        const ImMessage now = outbox_.current(m);
        const int at = indexOf(now.clientMsgID());
        if (at < 0) co_return;
        const QString nowID = sendQs(now.clientMsgID());
        _msgs[size_t(at)].setStatus(imsdk::kMsgFailed);
        if (reason && !reason->isEmpty()) st_.failReasons.insert(nowID, i18n::tServer(*reason));
        list_->invalidate(nowID);
        rebuildRows();
    }
}

ComposerArgs ChatPage::composerArgs() {
    ComposerArgs a;
    a.onSend = [this] { launch(this, sendText()); };
    a.focusTick = _focusTick;
    a.myUserID = who().me;
    a.disabledReason = disabledReason();
    for (ChatFeature* f : features_) f->fillComposer(a);
    if (frame_) a.onCall = frame_->callAction();
    return a;
}

void ChatPage::refreshComposer() {
    // Not while the page is still being built (its features answer for the tools).
    if (built_) composer_->setArgs(composerArgs());
}

}  // namespace fenk::ui::chat
