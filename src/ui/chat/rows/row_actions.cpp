/*
 * Carries out clicks on chat rows and wires a page's list to the loaders and painter of its rows.
 * installRows makes the RowMedia, gives it its fetchers and connects the list's clicks to
 * runRowAction, which tries links, then the page's features, then the actions known here. Work
 * that waits runs in coroutines, and the page may close during any wait, so they hold guarded
 * pointers or an Alive and test them after resuming. File opening, saving and showing in a folder
 * share fileOnDisk, which reports download progress through RowMedia.
 */
#include "ui/chat/rows/story_reply_block.h"
#include "ui/chat/rows/row_actions.h"
#include "desktop/open_outside.h"
#include "ui/chat/feature/chat_feature.h"
#include "ui/chat/chat_media.h"

#include "ui/chat/rows/bubble_row_painter.h"
#include "ui/chat/rows/content_block.h"
#include "ui/chat/rows/gcall_record_block.h"
#include "ui/chat/bot/bot_code_gestures.h"
#include "ui/chat/bot/bot_actions.h"
#include "ui/chat/bot/bot_view_states.h"
#include "ui/chat/rows/media_sources.h"
#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/row_rules.h"

#include "api/biz_api.h"
#include "desktop/system_bridge.h"
#include "im/channels/channel_messages.h"
#include "im/kinds/bot_peers.h"
#include "im/session/im.h"
#include "im/session/im_async.h"
#include "imsdk/im_types.h"
#include "imsdk/user_manager.h"
#include "media/download_cache.h"
#include "media/media_rules.h"
#include "media/voice_playback.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/edit/chat_edit.h"
#include "ui/chat/translate/chat_translation.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/chat/message_list.h"
#include "ui/composer/composer.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/nav/links.h"
#include "ui/nav/nav.h"
#include "ui/media/media_save.h"
#include "ui/media/viewer_rules.h"
#include "ui/widgets/common.h"

#include <QPointer>
#include <QUrl>

namespace fenk::ui::chat::rows {
namespace {

// The result points into the page's messages, so use or copy it before that list can change; null
// means the message is no longer there.
const imsdk::ImMessage* rowActionMessage(ChatPage* page, const QString& key) {
    for (const auto& m : page->messages())
        if (QString::fromStdString(m.clientMsgID()) == key) return &m;
    return nullptr;
}

// A missing key and a value that is not a string both read as empty.
QString actionElemString(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The file of a file message on this device: my own where it still is, else
// downloaded into the cache (its progress on the row); empty when there is
// no address to fetch it from or the page closed meanwhile.
QCoro::Task<QString> fileOnDisk(QPointer<ChatPage> page, QPointer<RowMedia> media, imsdk::ImMessage m) {
    // The parameters are taken by value because they must live in the coroutine's frame across the
    // download.
    const QString id = QString::fromStdString(m.clientMsgID());
    const Json f = m.fileElem();
    const QString name = actionElemString(f, "fileName");
    QString path =
        localPath(m, actionElemString(f, "filePath"), page->who().me).value_or(QString());
    if (!path.isEmpty()) co_return path;
    const auto url = media::safeMediaUrl(actionElemString(f, "sourceUrl"));
    if (!url) co_return QString();
    // Shows the row as downloading before the first progress report; nullopt later removes that
    // state.
    if (media) media->setDownload(id, 0.0);
    auto progress = [media, id](double fraction) {
        if (media) media->setDownload(id, fraction);
    };
    try {
        auto downloading = media::cachedDownload(*url, name.isEmpty() ? "file" : name, progress);
        path = co_await std::move(downloading);
    } catch (...) {
        // Clears the progress, then passes the failure on, so a caller can tell a failed download
        // from the empty path that means there was nothing to fetch.
        if (media) media->setDownload(id, std::nullopt);
        throw;
    }
    if (media) media->setDownload(id, std::nullopt);
    co_return page ? path : QString();
}

// Downloads a received file into the cache when needed, then asks the system
// to open it; runnable files are only shown in their folder.
QCoro::Task<> openFileOf(QPointer<ChatPage> page, QPointer<RowMedia> media, imsdk::ImMessage m) {
    const QString id = QString::fromStdString(m.clientMsgID());
    try {
        auto fetching = fileOnDisk(page, media, m);
        const QString path = co_await std::move(fetching);
        if (!page || path.isEmpty()) co_return;
        // An empty key means there is nothing to tell the user.
        const QString key = openResultKey(SystemBridge::openFile(path));
        if (page && !key.isEmpty()) common::toast(page, i18n::t(key));
    } catch (...) {
        if (!page || !media) co_return;
        media->setDownload(id, std::nullopt);
        common::toast(page, i18n::t("app.chat.bubble.downloadFailed"));
    }
}

// Takes a guarded pointer because the page can be gone before the jump starts.
QCoro::Task<> jumpFrom(QPointer<ChatPage> page, QString id, qint64 seq) {
    if (!page) co_return;
    auto jumping = page->jumpTo(id, seq);
    co_await std::move(jumping);
}

QCoro::Task<bool> botPeerOf(Im* im, QString userID) {
    auto asking = im->bots().profile(std::move(userID));
    const auto profile = co_await std::move(asking);
    co_return profile.has_value();
}

// Empty when the lookup returns no user.
QCoro::Task<QString> nicknameOf(Im* im, QString userID) {
    auto asking = im->client().userManager().getUsersInfo({userID.toStdString()});
    const auto users = co_await std::move(asking);
    co_return users.empty() ? QString() : QString::fromStdString(users.front().nickname());
}

// A call record calls the chat's peer again with the record's kind; not
// while selecting, in a group, or without a peer.
void redialFromRecord(ChatPage* page, const QString& kind) {
    frame::ChatFrame* frame = page->frame();
    const auto peer = page->who().peer;
    if (!frame || page->who().isGroup() || !peer || peer->isEmpty() ||
        !frame::ChatFrame::startCallHook())
        return;
    if (frame->menu() && frame->menu()->selecting()) return;
    // The lambda captures nothing and gets its values as arguments: a coroutine copies its
    // parameters into its frame, while captures would die with the temporary lambda at the first
    // suspension.
    launch(page, [](ChatPage* page, QString peer, QString kind) -> QCoro::Task<> {
        Alive alive(page);
        auto starting = frame::ChatFrame::startCallHook()(std::move(peer), std::move(kind));
        // The hook may answer with a text for the user; none or an empty one shows nothing.
        const std::optional<QString> said = co_await std::move(starting);
        if (alive && said && !said->isEmpty()) common::toast(page, *said);
    }(page, *peer, kind));
}

// A group-call record starts a new call of its media in this group.
void startFromGroupRecord(ChatPage* page, const QString& media) {
    frame::ChatFrame* frame = page->frame();
    const auto& start = gcallRecordStartHook();
    // Does nothing unless a start hook is set and the frame offers group calls at this moment.
    if (!frame || !start || !frame->_groupCallOffered()) return;
    if (frame->menu() && frame->menu()->selecting()) return;
    start(*page, media);
}

}  // namespace

// A link wins over any action. The features come next, and the first whose rowAction returns true
// ends the click, so a feature can take over an action handled below. An action that matches no
// branch does nothing.
void runRowAction(ChatPage* page, RowMedia* media, const QString& key, const RowHit& hit) {
    if (!hit.link.isEmpty()) {
        launch(page, links::openMessageLink(page, hit.link));
        return;
    }
    for (ChatFeature* feature : page->features())
        if (feature->rowAction(key, hit)) return;
    const QString& action = hit.action;
    if (action == "file") {
        // The message is looked up at click time and copied into the task, as the list may change
        // while the file downloads.
        if (const imsdk::ImMessage* m = rowActionMessage(page, key))
            im_async::spawn(openFileOf(page, media, *m));
    } else if (action == kShowMoreAction) {
        if (media) media->showMoreText(key);
    } else if (action == "callcard") {
        redialFromRecord(page, hit.value);
    } else if (action == "gcallcard") {
        startFromGroupRecord(page, hit.value);
    } else if (action == "story") {
        // An empty id: the story expired or is gone.
        if (hit.value.isEmpty())
            common::toast(page, i18n::t("story.expired"));
        else if (storyOpenHook())
            storyOpenHook()(page, hit.value);
    } else if (action == "voice") {
        im_async::spawn(media::VoicePlayback::toggle(key, hit.value));
    } else if (action == "map") {
        // The same value is tried as a geo link first and as a web link second; the toast appears
        // only when both are refused.
        if (!outside::openGeoLink(hit.value) && !outside::openWebLink(hit.value))
            common::toast(page, i18n::t("app.chat.richContent.noMapApp"));
    } else if (action == "quote") {
        im_async::spawn(jumpFrom(page, hit.value, 0));
    } else if (action == "jump") {
        // The value is "<message id>\n<seq>": "abc\n42" jumps to abc with seq 42. Without a second
        // part, value(1) is empty and the seq becomes 0, as for a quote.
        const QStringList parts = hit.value.split('\n');
        im_async::spawn(jumpFrom(page, parts.value(0), parts.value(1).toLongLong()));
    } else if (action == "reEdit") {
        // Re-editing leaves any edit in progress: Enter sends the text anew.
        const QString text = page->im().revokedTexts.value(hit.value);
        if (!text.isEmpty()) page->feature<edit::ChatEdit>()->_reEdit(text);
    } else if (action == "trRetry" || action == "trFix") {
        const imsdk::ImMessage* m = rowActionMessage(page, key);
        auto* tr = page->feature<translate::ChatTranslation>();
        if (!m || !tr) return;
        if (action == "trRetry") {
            launch(page, tr->_translate(*m));
        } else if (const auto shown = tr->_trOf(*m)) {
            // The fix starts from the translation now shown, or from an empty text when it has
            // none; without any translation entry nothing happens.
            launch(page, tr->_fixTranslation(*m, shown->text.value_or(QString())));
        }
    } else if (action == "profile") {
        if (auto* nav = Navigator::of(page)) nav->push(links::pageFor("userProfile", hit.value));
    } else if (action == "channelInfo") {
        if (page->frame()) launch(page, page->frame()->_openInfo());
    } else if (action == "channel") {
        // While messages are being selected, a click on the channel's name must not leave the
        // chat.
        const bool selecting = page->frame() && page->frame()->menu() && page->frame()->menu()->selecting();
        const imsdk::ImMessage* m = rowActionMessage(page, key);
        if (m && !selecting) launch(page, openForwardedChannel(page, *m));
    } else if (action == "media") {
        openChatMedia(page, key);
    } else if (action == "note") {
        // "<note id>\n<comment id>": the note opens on the comment that named the user.
        if (auto* nav = Navigator::of(page)) nav->push(links::pageFor("note", hit.value));
    } else if (action == "notecard") {
        // "<note id>\n<share id>": the live note, or the snapshot when it cannot be reached.
        if (auto* nav = Navigator::of(page)) nav->push(links::pageFor("notecard", hit.value));
    }
    // "failed" opens the message menu (the page's own feature).
}

// Starts with the username the message carries and improves on it if the back end answers. The
// message is taken by value because it is read from a coroutine.
QCoro::Task<> openForwardedChannel(ChatPage* page, imsdk::ImMessage m) {
    const auto from = channels::forwardedFrom(m.json());
    if (!from) co_return;
    Alive alive(page);
    QString username = from->username;
    try {
        auto asking = page->im().biz().channelInfo(from->id);
        const Json info = co_await std::move(asking);
        if (!alive) co_return;
        const auto read = channels::ChannelInfo::fromJson(info);
        // A role above 0 opens the chat itself and ends here, so the preview below is for the
        // other channels.
        if (read.role > 0) {
            auto opening = nav::openChat(page, {}, from->id);
            co_await std::move(opening);
            co_return;
        }
        if (!read.username.isEmpty()) username = read.username;
    } catch (...) {
        // A failed lookup, or a failure to open the chat, is not final: the preview is still tried
        // with the carried username.
        if (!alive) co_return;
    }
    Navigator* navigator = Navigator::of(page);
    // Stays null without a navigator or a username, and then the toast is shown instead.
    QWidget* preview = navigator && !username.isEmpty() ? links::pageFor("channel", username) : nullptr;
    if (preview)
        navigator->push(preview);
    else
        common::toast(page, i18n::t("channels.notFound"));
}

// There is no catch here, so a failed download or save reaches the caller as an exception. An
// empty path, from a missing address or a closed page, ends quietly.
QCoro::Task<> saveFileOf(ChatPage* page, imsdk::ImMessage m) {
    QPointer<ChatPage> alive(page);
    // Finds the RowMedia that installRows made for this page, so the download's progress shows on
    // the row.
    auto fetching = fileOnDisk(alive, page->findChild<RowMedia*>(), m);
    const QString path = co_await std::move(fetching);
    if (!alive || path.isEmpty()) co_return;
    QString name = actionElemString(m.fileElem(), "fileName");
    // A message without a file name gets one built from the path and the current time.
    if (name.isEmpty()) name = media_pages::mediaSaveName(path, false, Clock::I().nowMs());
    auto saving = media_pages::saveMediaFile(page, path, name);
    co_await std::move(saving);
}

// Follows the same path as saving, but shows the file where it already lies, whether that is the
// user's own folder or the cache, and makes no copy.
QCoro::Task<> showFileInFolder(ChatPage* page, imsdk::ImMessage m) {
    QPointer<ChatPage> alive(page);
    auto fetching = fileOnDisk(alive, page->findChild<RowMedia*>(), m);
    const QString path = co_await std::move(fetching);
    if (!alive || path.isEmpty()) co_return;
    if (!media_pages::showInFolder(path)) common::toast(page, i18n::t("app.chat.bubble.noApp"));
}

RowMedia* installRows(ChatPage* page) {
    auto* media = new RowMedia(page);
    new botui::BotActions(*page, media);
    // A story reported gone turns its reply bubbles to "expired" at once.
    watchGoneStories(media);
    // The fetchers below keep this raw pointer, so the Im must outlive every call the RowMedia
    // makes to them.
    Im* im = &page->im();
    media->setPreviewFetch([im](QString url) { return im->biz().linkPreview(std::move(url)); });
    media->setNameFetch([im](QString userID) { return nicknameOf(im, std::move(userID)); });
    media->botStates().setIsBotFetch([im](QString userID) { return botPeerOf(im, std::move(userID)); });
    QPointer<ChatPage> guarded(page);
    // Asked for by message id; an empty answer means there is no text to put back now. The guarded
    // pointer matters because the callback is stored in the RowMedia and may be called late.
    media->setRevokedText([guarded](const QString& id) {
        // Only while the composer can take it.
        if (!guarded || !guarded->composer() || !guarded->composer()->isEnabled() ||
            guarded->disabledReason())
            return QString();
        return guarded->im().revokedTexts.value(id);
    });
    MessageList* list = page->list();
    botui::installCodeGestures(page, media);
    // A repaint only redraws what is visible with the layouts as they are; a relayout names one
    // row, which is invalidated before the list refreshes, since its size may have changed.
    QObject::connect(media, &RowMedia::repaint, list, [list] { list->viewport()->update(); });
    QObject::connect(media, &RowMedia::relayout, list, [list](const QString& key) {
        list->invalidate(key);
        list->refresh();
    });
    // With media as the context object, Qt drops the connection when it is destroyed, so the raw
    // pointer in the lambda is not used after that. The page has its own guard.
    QObject::connect(list, &MessageList::rowClicked, media,
                     [guarded, media](const QString& key, const RowHit& hit) {
                         if (guarded) runRowAction(guarded, media, key, hit);
                     });
    // The list owns the painter, while the painter only borrows media.
    list->setPainter(std::make_unique<BubbleRowPainter>(media));
    return media;
}

}  // namespace fenk::ui::chat::rows
