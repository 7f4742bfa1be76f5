// Attach tools of the chat: picking media and files, the send preview, and
// sending each picture, video or file with its caption.
#include "ui/chat/attach/chat_attach.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/edit/chat_edit.h"

#include "im/kinds/burn_rules.h"
#include "im/kinds/caption.h"
#include "im/kinds/rich.h"
#include "im/session/im.h"
#include "media/media_rules.h"
#include "media/picture_encode.h"
#include "media/sent_paths.h"
#include "media/temp_path.h"
#include "media/video_probe.h"
#include "services/i18n.h"
#include "ui/article/article_flow.h"
#include "ui/composer/attach/attach_pickers.h"
#include "ui/composer/attach/caption_limit.h"
#include "ui/composer/attach/drop_files.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/composer/attach/send_preview.h"
#include "ui/composer/composer.h"
#include "ui/favorites/favorites_page.h"
#include "ui/kit/lifetime.h"
#include "ui/location/live_chat.h"
#include "ui/pickers/pickers.h"
#include "ui/scheduled/chat_scheduling.h"
#include "ui/scheduled/schedule_time.h"
#include "ui/widgets/common.h"

#include <QFile>
#include <QFileInfo>

namespace fenk::ui::chat::attach {

namespace {

using ImMessage = imsdk::ImMessage;

std::string attachStd(const QString& s) {
    return s.toStdString();
}

// The caption goes into "ex", or is removed from it when empty.
void putCaption(imsdk::ImMessage& m, const QString& caption) {
    // An empty "ex" is passed on as absent, and an absent result is written back as an empty
    // string, so the message never needs a separate state for "no ex".
    const std::string ex = m.ex();
    const auto next = caption::exWithCaption(ex.empty() ? std::nullopt : std::optional(ex), caption.trimmed());
    m.setEx(next.value_or(std::string()));
}

// A text field of the friend record; absent, null or not a text reads as empty.
std::string friendField(const Json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Takes the type from the extension in lower case: clip.MP4 gives video/mp4. Only mov needs a
// mapping of its own here, to video/quicktime.
QString videoTypeOf(const QString& path) {
    const QString ext = path.mid(path.lastIndexOf('.') + 1).toLower();
    return ext == "mov" ? QStringLiteral("video/quicktime") : "video/" + ext;
}

}  // namespace

// The name stays empty and the size 0, unlike for picked files, where _attachKind fills in both.
SendItem ChatAttach::_mediaItem(const QString& path) {
    return SendItem{path, drop_files::hasVideoExtension(path) ? SendKind::video : SendKind::image, {}, 0};
}

// Gives 0 for a missing path or a folder, so callers cannot tell these from an empty file.
qint64 ChatAttach::_sizeOf(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : 0;
}

// Runs one entry of the attach panel from picking to sending. An unknown kind, a picker that is
// not set and a cancelled choice end quietly; errors from the awaited steps meet in the one catch
// below.
QCoro::Task<> ChatAttach::_attachKind(QString kind) {
    if (page_.notReady()) co_return;
    const auto which = drop_files::attachKindOf(kind);
    if (!which) co_return;
    // Stands outside the try so that the catch can still ask whether the page lives before it
    // shows the error.
    Alive alive(&page_);
    AttachPickers& pick = attachPickers();
    try {
        switch (*which) {
        case drop_files::AttachKind::media:
        case drop_files::AttachKind::once: {
            // Both entries share the path: a view-once pick asks for 1 item instead of 9, and the
            // flag travels on through _preview to the message itself.
            const bool once = *which == drop_files::AttachKind::once;
            if (!pick.pickMedia) co_return;
            auto picking = pick.pickMedia(&page_, once ? 1 : 9);
            const QStringList paths = co_await std::move(picking);
            if (!alive || paths.isEmpty()) co_return;
            QList<SendItem> items;
            for (const QString& p : paths) {
                SendItem item = _mediaItem(p);
                if (item.kind == SendKind::image) {
                    // Pictures are encoded one after the other before the preview opens, so the
                    // preview and the sending work on the encoded file. Videos keep their picked
                    // path.
                    auto encoding = media::encodePicked(p);
                    const QString encoded = co_await std::move(encoding);
                    // Touches locals only, so it may stand before the check that the page still
                    // lives.
                    item = item.withPath(encoded);
                    if (!alive) co_return;
                }
                items << item;
            }
            auto previewing = _preview(items, once);
            co_await std::move(previewing);
            break;
        }
        case drop_files::AttachKind::camera: {
            auto asking = attach_panel::showCameraChoice(&page_);
            const auto mode = co_await std::move(asking);
            // A cancelled choice and an unset capture function both end here; the question has
            // been asked by then in either case.
            if (!alive || !mode || !pick.capture) co_return;
            auto capturing = pick.capture(&page_, *mode);
            const auto path = co_await std::move(capturing);
            if (!alive || !path) co_return;
            // The chosen mode decides between video and picture, not the extension of the captured
            // file as in _mediaItem.
            SendItem item{*path, *mode == CameraMode::video ? SendKind::video : SendKind::image, {}, 0};
            if (item.kind == SendKind::image) {
                auto encoding = media::encodePicked(*path);
                const QString encoded = co_await std::move(encoding);
                item = item.withPath(encoded);
                if (!alive) co_return;
            }
            auto previewing = _preview({item});
            co_await std::move(previewing);
            break;
        }
        case drop_files::AttachKind::file: {
            if (!pick.pickFiles) co_return;
            auto picking = pick.pickFiles(&page_);
            const QStringList paths = co_await std::move(picking);
            if (!alive || paths.isEmpty()) co_return;
            QList<SendItem> items;
            for (const QString& p : paths)
                items << SendItem{p, SendKind::file, drop_files::lastSegment(p), _sizeOf(p)};
            auto previewing = _preview(items);
            co_await std::move(previewing);
            break;
        }
        case drop_files::AttachKind::location:
            // A chat without the live location feature gives null, and the entry does nothing.
            if (auto* live = location::LiveChat::of(&page_)) {
                auto locating = live->attachLocation();
                co_await std::move(locating);
            }
            break;
        case drop_files::AttachKind::article: {
            auto writing = article::writeArticle(&page_);
            co_await std::move(writing);
            break;
        }
        case drop_files::AttachKind::favorite: {
            auto picking = favorites::pickFavorite(&page_, page_.im());
            const auto picked = co_await std::move(picking);
            if (!alive || !picked) co_return;
            // The saved message goes out as a forwarded copy.
            const ImMessage copy(rich::sentCopy(picked->message));
            auto creating = page_.im().client().messageManager().createForwardMessage(copy);
            ImMessage made = co_await std::move(creating);
            if (!alive) co_return;
            // The saved caption goes along; the core's forward copy drops it.
            const std::string ex = made.ex();
            if (const auto withCaption = caption::withCaptionOf(ex.empty() ? std::nullopt : std::optional(ex), copy.json()))
                made.setEx(*withCaption);
            // Awaited and not launched as in the other sends, so an error thrown by it reaches the
            // catch below.
            auto sending = page_.send(made);
            co_await std::move(sending);
            break;
        }
        case drop_files::AttachKind::contact: {
            auto carding = _sendContactCard();
            co_await std::move(carding);
            break;
        }
        default:
            break;
        }
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive) page_.say(i18n::t("app.chat.chatPage.cannotSend", {{"err", err}}));
    }
}

// Catches nothing itself: _attachKind awaits it, so a failure to create the card is reported
// there.
QCoro::Task<> ChatAttach::_sendContactCard() {
    Alive alive(&page_);
    auto picking = pickers::pickFriend(&page_, page_.im());
    const std::optional<Json> picked = co_await std::move(picking);
    if (!alive || !picked) co_return;
    const std::string userID = contacts_tab::friendUserID(*picked).toStdString();
    // A card needs a user to point to, so a record without an id is dropped without a message.
    if (userID.empty()) co_return;
    std::string nickname = friendField(*picked, "nickname");
    // Without a nickname the card shows the id: a friend u123 with an empty nickname gets u123 as
    // the name.
    if (nickname.empty()) nickname = userID;
    auto create = page_.im().client().messageManager().createCardMessage(userID, nickname, friendField(*picked, "faceURL"));
    ImMessage m = co_await std::move(create);
    if (!alive) co_return;
    // Launched and not awaited, so this returns while the message is still being sent.
    launch(&page_, page_.send(std::move(m)));
}

// Shows the items for a last look, then sends them or hands them to scheduling. It loops only
// after a partly or wholly failed schedule; cancelling, sending at once and a complete schedule
// all leave it.
QCoro::Task<> ChatAttach::_preview(QList<SendItem> items, bool once) {
    if (items.isEmpty() || !isOpen(&page_)) co_return;
    Alive alive(&page_);
    auto turning = send_preview::uprightItems(items);
    items = co_await std::move(turning);
    if (!alive) co_return;
    const QString typed = page_.composer()->text();
    const auto* edits = page_.feature<edit::ChatEdit>();
    const bool editing = edits && edits->editing();
    // View-once items take no caption, and during an edit the composer's text is not offered. With
    // offered empty, the composer is not cleared below either.
    const QString offered = (once || editing) ? QString() : typed.trimmed();
    QString caption = offered;
    bool first = true;
    // A partly failed schedule offers the preview again with only the items
    // that were not scheduled, so a retry never doubles the others.
    while (true) {
        auto showing = send_preview::showSendPreview(&page_, _previewArgs(items, caption, once));
        const std::optional<SendChoice> choice = co_await std::move(showing);
        if (!alive || !choice) co_return;
        // The composer is emptied only when its whole text became the caption
        // and nothing was typed meanwhile; a text too long for a caption stays.
        if (first && !offered.isEmpty() && caption_limit::codePoints(offered) <= caption_limit::kMax &&
            page_.composer()->text() == typed)
            page_.composer()->clear();
        // From the second round on the composer is left alone, since whatever stands there was not
        // offered by this preview.
        first = false;
        // No time chosen means send now. View-once items end up here, as _previewArgs does not
        // allow scheduling for them.
        if (!choice->at) {
            auto sending = _sendChoice(*choice, once);
            co_await std::move(sending);
            co_return;
        }
        QList<scheduled::ScheduleItem> planned;
        for (const SendItem& item : choice->items) {
            const auto kind = item.kind == SendKind::image   ? scheduled::ScheduleItem::Kind::image
                              : item.kind == SendKind::video ? scheduled::ScheduleItem::Kind::video
                                                             : scheduled::ScheduleItem::Kind::file;
            planned << scheduled::ScheduleItem{kind, item.path, item.name};
        }
        // The feature is used without a null test because a time can be chosen only if
        // _previewArgs found it.
        auto scheduling = page_.feature<scheduled::ChatScheduling>()->_scheduleMedia(planned, choice->caption, *choice->at);
        const QList<scheduled::ScheduleItem> rest = co_await std::move(scheduling);
        if (!alive || rest.isEmpty() || !isOpen(&page_)) co_return;
        // Counts on the unscheduled items being the last ones, in order: with 5 items and 3 left
        // over, mid(2) keeps the third to the fifth. If none was scheduled, mid(0) keeps them all,
        // and the caption too.
        items = choice->items.mid(choice->items.size() - rest.size());
        // The caption went with the first item when any was scheduled.
        caption = rest.size() == choice->items.size() ? choice->caption : QString();
    }
}

SendPreviewArgs ChatAttach::_previewArgs(const QList<SendItem>& items, const QString& caption, bool once) {
    SendPreviewArgs args;
    args.items = items;
    args.allowCaption = !once;
    const auto* scheduling = page_.feature<scheduled::ChatScheduling>();
    // Needs the scheduling feature to be present and to offer itself in this chat; askTime is set
    // only along with it.
    args.allowSchedule = !once && scheduling && scheduling->_scheduleOffered();
    args.caption = caption;
    if (args.allowSchedule)
        args.askTime = [](QWidget* context) { return scheduled_messages::askScheduleTime(context); };
    if (attachPickers().editImage) {
        // Writes the edited picture to a new temporary path, so the file it was given stays as it
        // was. A file that cannot be read, a cancelled edit and a short write all give nullopt.
        // After the wait it uses no member, so the page may have closed meanwhile.
        args.onEdit = [this](QString path) -> QCoro::Task<std::optional<QString>> {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) co_return std::nullopt;
            auto editing = attachPickers().editImage(&page_, f.readAll());
            const auto edited = co_await std::move(editing);
            if (!edited) co_return std::nullopt;
            const QString out = media::tempPath(QStringLiteral("png"));
            QFile w(out);
            if (!w.open(QIODevice::WriteOnly) || w.write(*edited) != edited->size()) co_return std::nullopt;
            co_return out;
        };
    }
    return args;
}

QCoro::Task<> ChatAttach::_sendChoice(SendChoice choice, bool once) {
    std::vector<SendItem> list(choice.items.begin(), choice.items.end());
    // The chat may close between items: the rest are not sent then.
    const Alive open(&page_);
    // sendEach hands the items and the caption that belongs to each to the function below, whose
    // result tells it whether the item was taken for sending.
    auto sending = caption::sendEach<SendItem>(
        std::move(list), choice.caption,
        [this, once, open](const SendItem& item, QString caption) -> QCoro::Task<bool> {
            // Comes before any use of this, which must not be touched once the chat is closed.
            if (!open) co_return false;
            Alive still(&page_);
            try {
                if (item.kind == SendKind::file) {
                    const QString name = item.name.isEmpty() ? drop_files::lastSegment(item.path) : item.name;
                    auto s = _sendFile(item.path, name, caption);
                    co_return co_await std::move(s);
                }
                if (item.kind == SendKind::video) {
                    // Only an ordinary video may fall back to a file. _sendFile sets no view-once
                    // mark, so a view-once video sent that way would stay viewable.
                    auto s = _sendVideo(item.path, caption, once, !once);
                    co_return co_await std::move(s);
                }
                auto s = _sendImage(item.path, caption, once);
                co_return co_await std::move(s);
            } catch (...) {
                const QString err = common::errText(std::current_exception());
                // Caught per item, so a failure is shown in the chat and turned into false instead
                // of leaving sendEach as an exception.
                if (still) page_.say(i18n::t("app.chat.chatPage.cannotSend", {{"err", err}}));
                co_return false;
            }
        });
    co_await std::move(sending);
}

// The result true means that the message was built and handed to send, not that it arrived: the
// sending itself is launched and goes on alone.
QCoro::Task<bool> ChatAttach::_sendImage(QString path, QString caption, bool once) {
    if (const auto tooBig = media::checkSize("image", _sizeOf(path))) {
        page_.say(*tooBig);
        co_return false;
    }
    Alive alive(&page_);
    auto create = page_.im().client().messageManager().createImageMessageFromFullPath(attachStd(path));
    ImMessage m = co_await std::move(create);
    if (!alive) co_return false;
    // The view-once mark takes the place of the caption; a caption passed along with it is not
    // used.
    if (once) {
        const std::string ex = m.ex();
        m.setEx(burn::exWithOnce(ex.empty() ? std::nullopt : std::optional(ex)));
    } else {
        putCaption(m, caption);
    }
    // Must come before the send, which moves the message away and its id with it. It ties the id
    // to the local file.
    media::noteSentPath(QString::fromStdString(m.clientMsgID()), path);
    launch(&page_, page_.send(std::move(m)));
    co_return true;
}

QCoro::Task<bool> ChatAttach::_sendVideo(QString path, QString caption, bool once, bool fallbackToFile) {
    if (const auto tooBig = media::checkSize("video", _sizeOf(path))) {
        page_.say(*tooBig);
        co_return false;
    }
    Alive alive(&page_);
    auto probing = media::probeVideo(path);
    const std::optional<media::VideoProbe> probe = co_await std::move(probing);
    if (!alive) co_return false;
    // The probe supplies the length and the cover that a video message needs. Without it the video
    // goes as a file under its own file name, if allowed, and then has to pass the size check for
    // files as well.
    if (!probe) {
        if (fallbackToFile) {
            auto asFile = _sendFile(path, drop_files::lastSegment(path), caption);
            co_return co_await std::move(asFile);
        }
        page_.say(i18n::t("app.chat.chatPage.videoUnreadable"));
        co_return false;
    }
    auto create = page_.im().client().messageManager().createVideoMessageFromFullPath(
        attachStd(path), attachStd(videoTypeOf(path)), probe->seconds, attachStd(probe->thumbPath));
    ImMessage m = co_await std::move(create);
    if (!alive) co_return false;
    if (once) {
        const std::string ex = m.ex();
        m.setEx(burn::exWithOnce(ex.empty() ? std::nullopt : std::optional(ex)));
    } else {
        putCaption(m, caption);
    }
    const QString id = QString::fromStdString(m.clientMsgID());
    media::noteSentPath(id, path);
    // The cover is noted under the same id as the video, so both local files belong to the one
    // message.
    media::noteSentPath(id, probe->thumbPath);
    launch(&page_, page_.send(std::move(m)));
    co_return true;
}

QCoro::Task<bool> ChatAttach::_sendFile(QString path, QString name, QString caption) {
    if (const auto tooBig = media::checkSize("file", _sizeOf(path))) {
        page_.say(*tooBig);
        co_return false;
    }
    Alive alive(&page_);
    auto create = page_.im().client().messageManager().createFileMessageFromFullPath(attachStd(path), attachStd(name));
    ImMessage m = co_await std::move(create);
    if (!alive) co_return false;
    // Called without a caption too: putCaption then removes one from "ex" instead of adding it.
    putCaption(m, caption);
    media::noteSentPath(QString::fromStdString(m.clientMsgID()), path);
    launch(&page_, page_.send(std::move(m)));
    co_return true;
}

}  // namespace fenk::ui::chat::attach

#include "moc_chat_attach.cpp"
