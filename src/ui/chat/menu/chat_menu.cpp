/*
 * Builds the menu of a message on the chat page and carries out the entry the user picks.
 * contextFor takes a snapshot of the page, the config and the plugged-in hooks; _menu turns it
 * into entries, shows them, waits for the pick and passes its key to run, which acts itself or
 * calls another part of the page. The waiting functions are coroutines that the page may not
 * outlive, so they check an Alive guard after a wait before using page_ again. Hooks live in
 * program-wide tables, and each is tested for being empty before it is called.
 */
#include "ui/chat/menu/chat_menu.h"

#include "api/app_config.h"
#include "api/biz_api.h"
#include "im/kinds/burn.h"
#include "im/kinds/caption.h"
#include "im/kinds/im_message_rules.h"
#include "im/kinds/rich.h"
#include "im/pipeline/group_admins.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/bot/bot_extras.h"
#include "ui/chat/burn/chat_burn.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/edit/chat_edit.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/frame/report_sheet.h"
#include "ui/chat/mention/chat_mentions.h"
#include "ui/chat/menu/message_menu.h"
#include "ui/chat/menu/message_menu_hooks.h"
#include "ui/chat/message_list.h"
#include "ui/chat/pins/chat_pins.h"
#include "ui/chat/reply/chat_reply.h"
#include "ui/chat/rows/row_actions.h"
#include "ui/chat/selection/pick_bar.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/nav/links.h"
#include "ui/nav/nav.h"
#include "ui/widgets/common.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QTextBoundaryFinder>

namespace fenk::ui::chat::menu {

namespace {

QString menuQs(const std::string& s) {
    return QString::fromStdString(s);
}

// The first n grapheme clusters of a text (a report's summary).
QString menuFirstGraphemes(const QString& text, int n) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary gives -1 at the end of the text, so a text with fewer than n clusters leaves
    // count below n and is returned whole. With n = 2, "abc" stops at position 2 and gives "ab",
    // while "a" comes back as it is. Cutting on a cluster boundary never splits an emoji made of
    // several code units.
    int count = 0;
    while (count < n && finder.toNextBoundary() != -1) ++count;
    return count < n ? text : text.left(finder.position());
}

// The failure text of an action that the guard catches.
QString menuFailureKey(const QString& key) {
    if (key == "revoke") return QStringLiteral("chat.revokeFailed");
    // Covers what _forward lets through, such as a failure to create the copy. A failed submit to
    // another chat is caught and reported there, so it does not reach this text.
    if (key == "forward") return QStringLiteral("chat.forwardFailed");
    if (key == "saveFile" || key == "showInFolder") return QStringLiteral("app.chat.bubble.downloadFailed");
    if (key == "favorite") return QStringLiteral("chat.favoriteFailed");
    if (key == "delete") return QStringLiteral("chat.deleteFailed");
    if (key == "copyMedia") return QStringLiteral("chat.copyFailed");
    // Keys without a text of their own, such as "pin" or "translate", end here.
    return QStringLiteral("app.chat.chatPage.opFailed");
}

}  // namespace

MessageMenuHooks& messageMenuHooks() {
    // Created on the first call and shared by the whole program. Callers get a reference, so a
    // hook set later is seen by the next menu without rebuilding any ChatMenu.
    static MessageMenuHooks hooks;
    return hooks;
}

ChatMenuExtras& chatMenuExtras() {
    static ChatMenuExtras extras;
    return extras;
}

// The page is the QObject parent and so destroys this menu with itself, which is what lets page_
// be a plain reference. The pick bar is created without a parent and gets one when it is added to
// the composer slot's layout.
ChatMenu::ChatMenu(ChatPage& page) : QObject(&page), page_(page) {
    pickBar_ = new selection::PickBar;
    pickBar_->hide();
    page_.composerSlot()->layout()->addWidget(pickBar_);
    connect(pickBar_, &selection::PickBar::cancelRequested, this, &ChatMenu::_stopSelect);
    // The picked messages are collected at the click, not when the signal is connected, so the
    // dialog gets the selection as it stands then.
    connect(pickBar_, &selection::PickBar::deleteRequested, this,
            [this] { launch(&page_, _askDelete(pickedInOrder())); });
    connect(pickBar_, &selection::PickBar::addNoteRequested, this, [this] { launch(&page_, _addPickedToNote()); });
    connect(page_.list(), &MessageList::textSelectionChanged, this,
            [this](const QString& text) { textSelection_ = text; });
    // A picked message that left the list (it burned, or was deleted elsewhere) is no longer picked.
    connect(&page_, &ChatPage::rebuilt, this, [this] {
        if (_picked.isEmpty()) return;
        QSet<QString> present;
        for (const auto& m : page_.messages()) present.insert(QString::fromStdString(m.clientMsgID()));
        const qsizetype before = _picked.size();
        // intersect can only remove ids, so an unchanged size means an unchanged selection and the
        // bar is left alone. If three are picked and one has left the list, the size drops from 3
        // to 2 and the bar shows 2.
        _picked.intersect(present);
        if (_picked.size() != before) pickBar_->setCount(int(_picked.size()));
    });
}

void ChatMenu::_say(const QString& text) const {
    // Actions may finish after the user has left the chat; their message is then dropped.
    if (isOpen(&page_)) common::toast(&page_, text);
}

// Reads everything afresh on each call, so the result holds only for the moment the menu opens.
// Build a new one for each menu rather than keeping it.
MessageMenuContext ChatMenu::contextFor(const imsdk::ImMessage& m) const {
    const api::PublicConfig& cfg = api::AppConfig::I().c();
    const MessageMenuHooks& hooks = messageMenuHooks();
    const ChatMenuExtras& extras = chatMenuExtras();
    frame::ChatFrame* frame = page_.frame();
    MessageMenuContext c;
    c.me = page_.who().me;
    c.group = page_.who().isGroup();
    c.channel = frame->isChannel();
    // Posts are drawn as the channel's own until channel posts are told apart.
    c.fromChannel = c.channel;
    c.myRole = page_.groupState().myRole;
    // Rights are looked up only with a real group id; otherwise deleteRight keeps its default.
    if (c.group && page_.who().groupID && !page_.who().groupID->isEmpty())
        c.deleteRight =
            GroupAdmins::I().rights(*page_.who().groupID, c.myRole, c.me).deleteMessages;
    c.composerDisabled = page_.disabledReason().has_value();
    const auto* edits = page_.feature<edit::ChatEdit>();
    c.editing = edits && edits->editing().has_value();
    if (!c.group) c.peer = page_.who().peer.value_or(QString());
    c.peerIsBot = frame->peerIsBot() || botui::isBotChat(page_);
    c.editEnabled = cfg.editEnabled;
    c.editMinutes = cfg.editMinutes;
    c.revokeHours = cfg.revokeHours;
    // The config switch alone is not enough: without the hook, run would have nothing to call for
    // "nudge".
    c.nudgeOn = cfg.nudge && bool(extras.askNudge);
    c.selection = textSelection_;
    // The empty check matters: before the user's id is known, a message without a sender would
    // otherwise match and count as the user's own.
    const bool mine = !c.me.isEmpty() && menuQs(m.sendID()) == c.me;
    // The order of the tests matters, since calling an empty std::function throws. A message still
    // being sent offers no media to copy.
    c.hasMediaSource = hooks.copyMedia && hooks.hasMediaSource && m.status() != imsdk::kMsgSending &&
                       hooks.hasMediaSource(m, mine);
    if (extras.translationState && extras.translate) c.translationShown = extras.translationState(page_, m);
    // Tries to build the favorite and keeps only whether that worked. run builds it again with the
    // same calls, so the entry and the action follow one rule.
    if (m.status() == imsdk::kMsgSent) {
        const kinds::Me me = c.me.isEmpty() ? kinds::Me() : kinds::Me(c.me);
        c.favoritable = rich::favoriteFrom(m.json(), msg_rules::summaryOf(m, me)).has_value();
    }
    c.clippable = extras.clippable && extras.addToNote && extras.clippable(m);
    c.pinKey = frame->pins()->menuEntryFor(m);
    const QString id = menuQs(m.clientMsgID());
    // Only one-to-one chats offer keeping, and only while the message is not yet due to burn.
    if (!c.group && !page_.im().burn().isDue(id))
        c.keepKey = burn::keepMenuId(m.json(), page_.im().burn().isKept(id));
    c.readersOffered = bool(hooks.showReaders);
    return c;
}

QCoro::Task<> ChatMenu::_menu(imsdk::ImMessage m, std::optional<QPoint> at) {
    // Taking m by value keeps the message valid through the waits below, even if the list drops
    // its own copy meanwhile.
    if (!messageMenuOpens(m) || _selecting) co_return;
    if (page_.notReady()) co_return;
    Alive alive(&page_);
    const MessageMenuContext ctx = contextFor(m);
    const QString id = menuQs(m.clientMsgID());
    // The id is noted here and in the burn part for as long as the menu is open. Both are cleared
    // right after the wait, before the pick is looked at, so dismissing the menu clears them too.
    _menuFor = id;
    page_.frame()->burn()->menuFor = id;
    const std::vector<MenuEntry> entries = messageEntries(ctx, m);
    const MessageMenuHooks& hooks = messageMenuHooks();
    QStringList emojis;
    QString myEmoji;
    // Reactions need a sent message with a positive sequence number, a usable composer and a chat
    // that is not a channel. An unset canReact counts as permission.
    const bool reactable = hooks.react && hooks.quickReactions && m.status() == imsdk::kMsgSent && m.seq() > 0 &&
                           !ctx.composerDisabled && !ctx.channel &&
                           (!hooks.canReact || hooks.canReact(&page_, m));
    if (reactable) {
        emojis = hooks.quickReactions();
        if (hooks.myReaction) myEmoji = hooks.myReaction(&page_, m);
    }
    // Without a given point the menu opens at the middle of the page, in screen coordinates.
    const QPoint point = at.value_or(page_.mapToGlobal(page_.rect().center()));
    auto choosing = message_menu::showMessageMenu(&page_, point, emojis, entries, myEmoji);
    const std::optional<QString> picked = co_await std::move(choosing);
    if (!alive) co_return;
    _menuFor.clear();
    page_.frame()->burn()->menuFor.clear();
    if (!picked) co_return;
    // The emoji travels inside the key: "react:" is 6 characters long, so mid(6) leaves just the
    // emoji.
    if (picked->startsWith("react:")) {
        if (hooks.react) hooks.react(&page_, m, picked->mid(6));
        co_return;
    }
    if (*picked == "customize") {
        auto* nav = page_.navigator();
        QWidget* settings = chatMenuExtras().menuSettingsPage ? chatMenuExtras().menuSettingsPage() : nullptr;
        if (nav && settings) nav->push(settings);
        co_return;
    }
    auto running = run(*picked, std::move(m));
    co_await std::move(running);
}

QCoro::Task<> ChatMenu::_personMenu(imsdk::ImMessage m, QPoint at) {
    // Each action here addresses the sender, so a message without a sender id has no person menu.
    if (_selecting || m.sendID().empty()) co_return;
    Alive alive(&page_);
    const MessageMenuContext ctx = contextFor(m);
    auto choosing = message_menu::showMessageMenu(&page_, at, {}, personEntries(ctx, m), QString());
    const std::optional<QString> picked = co_await std::move(choosing);
    if (!alive || !picked) co_return;
    const QString user = menuQs(m.sendID());
    if (*picked == "profile") {
        if (auto* nav = Navigator::of(&page_)) nav->push(links::pageFor("userProfile", user));
    } else if (*picked == "message") {
        auto opening = nav::openChat(&page_, user);
        co_await std::move(opening);
    } else if (*picked == "mention") {
        _mentionSender(m);
    }
}

void ChatMenu::_mentionSender(const imsdk::ImMessage& m) {
    const QString user = menuQs(m.sendID());
    const QString nickname = menuQs(m.text("senderNickname"));
    // A sender without a nickname is mentioned by user id, so the name is not left blank.
    const QString name = nickname.isEmpty() ? user : nickname;
    if (auto* mentions = page_.feature<mention::ChatMentions>()) mentions->mention(user, name);
}

Json ChatMenu::_reportTarget(const imsdk::ImMessage& m) const {
    const kinds::Me me = page_.who().me.isEmpty() ? kinds::Me() : kinds::Me(page_.who().me);
    // The summary is cut to 200 grapheme clusters. A message without a positive sequence number
    // carries an empty Json value for seq instead of 0, and groupID is added only when there is
    // one.
    Json target = {{"type", "message"},
                   {"targetID", m.clientMsgID()},
                   {"conversationID", page_.who().cid.toStdString()},
                   {"seq", m.seq() > 0 ? Json(m.seq()) : Json()},
                   {"senderID", m.sendID()},
                   {"summary", menuFirstGraphemes(msg_rules::summaryOf(m, me), 200).toStdString()}};
    if (!m.groupID().empty()) target["groupID"] = m.groupID();
    return target;
}

// Unknown keys do nothing. Exceptions from any branch end in the handler at the bottom, so callers
// need no handling of their own.
QCoro::Task<> ChatMenu::run(QString key, imsdk::ImMessage m) {
    Alive alive(&page_);
    const QString id = menuQs(m.clientMsgID());
    try {
        if (key == "resend") {
            auto sending = page_.send(m);
            co_await std::move(sending);
        } else if (key == "reply") {
            // The stored selection may come from another bubble, so it is quoted only if this
            // message's text contains it. With "world" selected, replying to "hello world" quotes
            // just "world"; replying to a message without that word quotes the whole message.
            const QString sel = textSelection_.trimmed();
            imsdk::ImMessage target = m;
            if (!sel.isEmpty() && msg_rules::textOf(m).contains(sel))
                target = imsdk::ImMessage(rich::quoteExcerpt(m.json(), sel));
            // An edit in progress is dropped before the reply is set, so the composer does not
            // hold both.
            page_.feature<edit::ChatEdit>()->drop();
            page_.feature<chat::reply::ChatReply>()->setReplyTo(target);
        } else if (key == "mention") {
            _mentionSender(m);
        } else if (key == "edit") {
            // Captions have their own editor, so this returns before the text edit below starts
            // and the composer takes focus.
            if (caption::captionKind(m.json())) {
                auto editing = page_.feature<edit::ChatEdit>()->_editCaption(m);
                co_await std::move(editing);
                co_return;
            }
            page_.feature<edit::ChatEdit>()->_startEdit(m);
            page_.composer()->takeFocus();
        } else if (key == "copySel" || key == "copy") {
            const QString text = key == "copySel" ? textSelection_ : msg_rules::copyTextOf(m);
            QGuiApplication::clipboard()->setText(text);
            _say(i18n::t("common.copied"));
        } else if (key == "copyMedia") {
            const MessageMenuHooks& hooks = messageMenuHooks();
            if (!hooks.copyMedia) co_return;
            const bool mine = menuQs(m.sendID()) == page_.who().me;
            QPointer<ChatPage> page(&page_);
            // The notice appears only if copying takes longer than 600 ms: a copy done in 200 ms
            // shows just the final toast. The timer's callback can run while this coroutine waits,
            // hence its own guarded pointer to the page.
            TimerHandle preparing = Clock::I().singleShot(600, &page_, [page] {
                if (page && isOpen(page.data())) common::toast(page, i18n::t("chat.copyPreparing"));
            });
            try {
                auto copying = hooks.copyMedia(m, mine);
                co_await std::move(copying);
            } catch (...) {
                // Stops the pending notice so it cannot pop up after the failure text, then lets
                // the outer handler report the error.
                preparing.cancel();
                throw;
            }
            preparing.cancel();
            if (alive) _say(i18n::t("common.copied"));
        } else if (key == "translate" || key == "untranslate") {
            if (chatMenuExtras().translate) {
                auto translating = chatMenuExtras().translate(page_, m, key == "translate");
                co_await std::move(translating);
            }
        } else if (key == "saveFile") {
            auto saving = rows::saveFileOf(&page_, m);
            co_await std::move(saving);
        } else if (key == "showInFolder") {
            auto showing = rows::showFileInFolder(&page_, m);
            co_await std::move(showing);
        } else if (key == "forward") {
            auto forwarding = _forward(m);
            co_await std::move(forwarding);
        } else if (key == "favorite") {
            const kinds::Me me = page_.who().me.isEmpty() ? kinds::Me() : kinds::Me(page_.who().me);
            const auto favorite = rich::favoriteFrom(m.json(), msg_rules::summaryOf(m, me));
            if (!favorite) co_return;
            auto saving = page_.im().biz().addFavorite(favorite->toJson());
            co_await std::move(saving);
            if (alive) _say(i18n::t("chat.favorited"));
        } else if (key == "addNote") {
            if (chatMenuExtras().addToNote) {
                auto adding = chatMenuExtras().addToNote(page_, {m});
                co_await std::move(adding);
            }
        } else if (key == "pin") {
            auto pinning = page_.frame()->pins()->_pin(m);
            co_await std::move(pinning);
        } else if (key == "unpin") {
            auto unpinning = page_.frame()->pins()->_unpin(id);
            co_await std::move(unpinning);
        } else if (key == "keep" || key == "unkeep") {
            const bool keep = key == "keep";
            // The rows are rebuilt and the peer is told only when keep returns true. The tip also
            // needs a one-to-one chat with a known peer and a ready session; otherwise only the
            // rows change here.
            if (page_.im().burn().keep(m.json(), keep)) {
                page_.rebuildRows();
                if (!page_.who().isGroup() && page_.who().peer && page_.im().ready()) {
                    auto creating = page_.im().client().messageManager().createCustomMessage(
                        burn::burnKeepData(id, keep), std::string(), std::string());
                    imsdk::ImMessage tip = co_await std::move(creating);
                    // The page may have closed while the tip was being created, and sending goes
                    // through page_.
                    if (!alive) co_return;
                    auto sending = page_.send(std::move(tip));
                    co_await std::move(sending);
                }
            }
        } else if (key == "readers") {
            if (messageMenuHooks().showReaders) messageMenuHooks().showReaders(&page_, m);
        } else if (key == "revoke") {
            auto revoking = _revokeOne(m);
            co_await std::move(revoking);
        } else if (key == "nudge") {
            if (chatMenuExtras().askNudge) {
                auto nudging = chatMenuExtras().askNudge(
                    page_, page_.who().peer.value_or(QString()), menuQs(page_.conv().showName()));
                co_await std::move(nudging);
            }
        } else if (key == "select") {
            _startSelect(id);
        } else if (key == "delete") {
            // Uses the same dialog as the pick bar, with a list of one.
            auto deleting = _askDelete({m});
            co_await std::move(deleting);
        } else if (key == "report") {
            auto reporting = report_sheet::showReportSheet(&page_, page_.im().biz(), _reportTarget(m));
            co_await std::move(reporting);
        }
    } catch (...) {
        // The error text is taken inside the handler, where current_exception still refers to the
        // caught error. The guard comes before _say because this menu goes away with the page.
        const QString err = common::errText(std::current_exception());
        if (alive) _say(i18n::t(menuFailureKey(key), {{"err", err}}));
    }
}

}  // namespace fenk::ui::chat::menu

#include "moc_chat_menu.cpp"
