/*
 * Builds the story editor and runs the user's longer acts as coroutines that ask through a dialog
 * or picker, write the answer into state_ and call refresh(). Loading fills mediaSize, and until
 * it does neither publishing nor sending is enabled. Publishing uploads the picked file and posts
 * the edits as data, while sending to a chat flattens an edited picture first. Both keep the busy
 * flag set while they run. The page can be destroyed during a wait, so coroutines that use members
 * afterwards hold a QPointer and test it first.
 */
#include "ui/stories/editor/story_editor_page.h"

#include "feed/square_state.h"

#include "feed/story_filters.h"
#include "feed/story_requests.h"
#include "feed/story_store.h"
#include "im/pipeline/send_setup.h"
#include "im/session/im.h"
#include "ui/chats/chats_env.h"
#include "media/media_rules.h"
#include "media/temp_path.h"
#include "media/video_probe.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "ui/feed/pick_music.h"
#include "ui/moments/friend_picker.h"
#include "ui/kit/navigator.h"
#include "ui/moments/moment_upload.h"
#include "ui/pickers/pickers.h"
#include "ui/stories/editor/editor_canvas.h"
#include "ui/stories/editor/editor_sheets.h"
#include "ui/stories/editor/story_flatten.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace fenk::ui::stories::editor {

namespace {

// The key under which the last square choice is remembered. chooseAudience() writes it and
// audienceDefault() reads it, so both must use this same value.
const QString kStoryTarget = QStringLiteral("story");

// tip is a translation key and is looked up here, while key becomes the object name as it is. The
// colours come from the style sheet on the body, which reaches the buttons because they are its
// children.
QToolButton* topButton(const QString& text, const QString& tip, const QString& key, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(i18n::t(tip));
    b->setObjectName(key);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

StoryEditorPage::StoryEditorPage(QString path, bool isVideo, QWidget* parent)
    : Page(QString(), QStringLiteral("bg"), parent), path_(std::move(path)), video_(isVideo) {
    setObjectName(QStringLiteral("story-editor"));
    setAppBarVisible(false);
    // One sheet on the body styles the buttons below it by type, and the publish button by its
    // object name, so renaming that button loses its blue look.
    body()->setStyleSheet(QStringLiteral(
        "QWidget#story-editor-body { background: #000; }"
        "QToolButton { color: white; font-size: 20px; padding: 6px; border: none; }"
        "QToolButton:checked { color: #FFCC00; }"
        "QPushButton { color: white; background: #333; border-radius: 16px; padding: 7px 14px; }"
        "QPushButton:disabled { color: #777; background: #222; }"
        "QPushButton#editor-publish { background: #007AFF; }"
        "QPushButton#editor-publish:disabled { background: #1c3553; color: #8895a5; }"
        "QScrollArea { background: #000; border: none; }"));
    body()->setObjectName(QStringLiteral("story-editor-body"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    body()->setAttribute(Qt::WA_StyledBackground);

    auto* top = new QHBoxLayout;
    auto* close = topButton(QStringLiteral("\u2715"), QStringLiteral("common.close"), QStringLiteral("editor-close"), body());
    auto* sticker = topButton(QStringLiteral("\u263A"), QStringLiteral("story.edit.sticker"),
                              QStringLiteral("editor-sticker"), body());
    music_ = topButton(QStringLiteral("\u266B"), QStringLiteral("feed.compose.music"), QStringLiteral("editor-music"),
                       body());
    // The check mark stands for a story that has music; refresh() sets it from state_.music.
    music_->setCheckable(true);
    auto* text = topButton(QStringLiteral("Aa"), QStringLiteral("story.edit.text"), QStringLiteral("editor-text"), body());
    top->addWidget(close);
    top->addStretch();
    top->addWidget(sticker);
    top->addWidget(music_);
    top->addWidget(text);

    canvas_ = new EditorCanvas(state_, body());
    strip_ = new FilterStrip(state_, video_, body());
    auto* scroll = new QScrollArea(body());
    scroll->setWidget(strip_);
    // The strip keeps its own width and scrolls sideways instead of being squeezed into the page.
    // The fixed height below is read from the strip, so the strip must exist before that line.
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(strip_->height() + 4);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setStyleSheet(QStringLiteral("background: #000;"));

    auto* bottom = new QHBoxLayout;
    audience_ = new QPushButton(body());
    audience_->setObjectName(QStringLiteral("editor-visibility"));
    send_ = new QPushButton(i18n::t(QStringLiteral("story.sendToFriend")), body());
    send_->setObjectName(QStringLiteral("editor-send-friend"));
    publish_ = new QPushButton(i18n::t(QStringLiteral("story.publish")), body());
    publish_->setObjectName(QStringLiteral("editor-publish"));
    bottom->addWidget(audience_, 1);
    bottom->addWidget(send_);
    bottom->addWidget(publish_);

    auto* v = bodyLayout();
    v->setContentsMargins(8, 4, 8, 8);
    v->setSpacing(6);
    v->addLayout(top);
    // The canvas takes the spare height, so the rows around it keep their natural size when the
    // window grows.
    v->addWidget(canvas_, 1);
    v->addWidget(scroll);
    v->addLayout(bottom);

    // A click handler cannot wait for a coroutine, so detach() lets it run on by itself, with a
    // name for that run. Passing this as the context drops the connections together with the page.
    connect(close, &QToolButton::clicked, this, [this] { detach(leave(), "leave story editor"); });
    connect(sticker, &QToolButton::clicked, this, [this] { detach(addSticker(), "story sticker"); });
    connect(music_, &QToolButton::clicked, this, [this] { detach(chooseMusic(), "story music"); });
    connect(text, &QToolButton::clicked, this, [this] { detach(editText(std::nullopt), "story text"); });
    connect(audience_, &QPushButton::clicked, this, [this] { detach(chooseAudience(), "story audience"); });
    connect(send_, &QPushButton::clicked, this, [this] { detach(sendToFriend(), "story send"); });
    connect(publish_, &QPushButton::clicked, this, [this] { detach(publish(), "story publish"); });
    // These are plain callbacks, not signals: the canvas reports its own changes to state and the
    // page answers with a full refresh, so the buttons and the strip follow a gesture too.
    canvas_->onChanged = [this] { refresh(); };
    canvas_->onTapText = [this](int i) { detach(editText(i), "story text"); };
    strip_->onChoose = [this](int i) { chooseFilter(i); };

    // Comes after the widgets are built, because refresh() touches nearly all of them. It also
    // disables sending and publishing at once, as no medium size is known yet. The two tasks below
    // do not wait for each other and may finish in either order.
    refresh();
    detach(load(), "story editor load");
    detach(audienceDefault(), "story audience default");
}

StoryEditorPage::~StoryEditorPage() = default;

// Brings the controls in line with state_ and then emits changed(). Code that alters state_ calls
// this afterwards; the canvas and the strip get no new values here, just a request to repaint.
void StoryEditorPage::refresh() {
    audience_->setText((state_.audience.mode == QLatin1String("public") ? QStringLiteral("\U0001F465 ")
                                                                         : QStringLiteral("\U0001F512 ")) +
                       audienceLabel(state_.audience));
    audience_->setEnabled(!state_.busy);
    // mediaSize is set by a successful load alone, so a file that failed to open can be neither
    // sent nor published. An incomplete audience blocks publishing but not sending, since a chat
    // message has no audience.
    send_->setEnabled(!state_.busy && state_.mediaSize.has_value());
    publish_->setEnabled(!state_.busy && state_.mediaSize.has_value() && state_.audience.complete());
    music_->setChecked(state_.music.has_value());
    canvas_->update();
    strip_->update();
    emit changed();
}

void StoryEditorPage::setBusy(bool busy) {
    state_.busy = busy;
    refresh();
}

// Opens the medium once, as the page is built. A video is played from its file and passes frames
// to the canvas; a picture is decoded on a worker. Both ways end in mediaSize being set, or in
// loadError_ with mediaSize left empty.
QCoro::Task<> StoryEditorPage::load() {
    QPointer<StoryEditorPage> self(this);
    if (video_) {
        player_ = fenk::media::VideoPlayer::factory()(path_);
        // The raw pointer is owned by player_ and dies with the page. After the wait, self must
        // therefore be tested before player is used.
        auto* player = player_.get();
        bool ok = false;
        try {
            auto opening = player->initialize();
            // An exception while opening leaves ok false and is handled below like a plain
            // failure.
            ok = co_await std::move(opening);
        } catch (...) {
        }
        if (!self) co_return;
        // A file that opens but has no picture size counts as failed too, because the canvas box
        // and the flattening need real dimensions.
        if (!ok || player->videoSize().isEmpty()) {
            loadError_ = i18n::t(QStringLiteral("story.loadFailed"));
            canvas_->setError(loadError_);
            co_return refresh();
        }
        player->setLooping(true);
        connect(player, &fenk::media::VideoPlayer::changed, this, [this, player] {
            // The comparison ignores a late signal from a player that is no longer the page's
            // current one.
            if (player_.get() == player) canvas_->setPicture(player->frame());
        });
        // Set before the refresh() below, which is what enables the send and publish buttons.
        state_.mediaSize = QSizeF(player->videoSize());
        player->play();
        refresh();
        co_return;
    }
    // Decoding and scaling a large photo takes a second or more: a worker
    // does it while the canvas shows its spinner.
    QFuture<EditorPicture> decoding = QtConcurrent::run([path = path_] { return decodeEditorPicture(path); });
    // The worker was given its own copy of the path, so it does not depend on the page. The
    // coroutine resumes on the page's thread, where widgets may be touched.
    const EditorPicture picture = co_await decoding;
    if (!self) co_return;
    if (picture.display.isNull()) {
        loadError_ = i18n::t(QStringLiteral("story.loadFailed"));
        canvas_->setError(loadError_);
        co_return refresh();
    }
    // The size of the full picture, not of the reduced copy shown on the canvas, so that
    // flattening can aim at the real resolution.
    state_.mediaSize = QSizeF(picture.size);
    canvas_->setPicture(picture.display);
    strip_->setPicture(picture.small);
    refresh();
}

// Runs on a worker thread, so it uses QImage, not QPixmap, and touches no widget. A file that
// cannot be read gives an EditorPicture with null images, which load() recognises by display.
EditorPicture decodeEditorPicture(const QString& path) {
    QImageReader reader(path);
    // Applies the orientation stored in the file. A 4000x3000 photo marked with a quarter turn
    // comes out as 3000x4000, and that upright size is what the editor works with.
    reader.setAutoTransform(true);
    const QImage full = reader.read();
    if (full.isNull()) return {};
    EditorPicture out;
    out.size = full.size();
    // The canvas keeps a copy no larger than a screen needs; the filter strip
    // starts from a 120 px wide one.
    out.display = full.width() > 2560 || full.height() > 2560
                      ? full.scaled(2560, 2560, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      : full;
    // Made from the reduced copy, which is cheaper than starting from the full one. A 4000x3000
    // photo gives a display of 2560x1920 and a small one of 120x90; a 1000x750 photo keeps its
    // size for display.
    out.small = out.display.scaledToWidth(120, Qt::SmoothTransformation);
    return out;
}

// Preselects the square when it was the last choice for stories and the user may post there. It
// runs while the editor is already usable, so it must not overrule what the user has picked in the
// meantime.
QCoro::Task<> StoryEditorPage::audienceDefault() {
    QPointer<StoryEditorPage> self(this);
    // The shared square state, refreshed as the editor opens.
    auto asking = fenk::square::refreshSquareMe([] { return fenk::stories::requests::squareMe(ui::chats::im().biz()); });
    const auto me = co_await std::move(asking);
    if (!self) co_return;
    // Kept even when the default stays as it is, because chooseAudience() passes it to its dialog
    // and tests it for the right to post.
    square_ = me;
    if (!square_ || !square_->mayPost()) co_return;
    // Tested after the wait, not before: an audience other than public was chosen while the answer
    // was on its way, and it stays.
    if (fenk::square::lastWasSquare(kStoryTarget) && state_.audience.mode == QLatin1String("public")) {
        state_.audience = {QStringLiteral("square"), {}};
        refresh();
    }
}

// Index 0 stands for no filter, as edited() treats it. An index outside the list of names is
// ignored, so filterIndex stays valid for filterName().
void StoryEditorPage::chooseFilter(int index) {
    if (index < 0 || index >= fenk::filters::filterNames().size()) return;
    state_.filterIndex = index;
    refresh();
}

// Without an index this makes a new text overlay, with one it changes that overlay. applyText()
// does the actual change once the dialog has answered.
QCoro::Task<> StoryEditorPage::editText(std::optional<int> index) {
    QPointer<StoryEditorPage> self(this);
    // Must come before the overlay is read below, since the index comes from the caller.
    if (index && (*index < 0 || *index >= state_.overlays.size())) co_return;
    const QString text = index ? state_.overlays[*index].text : QString();
    // White is used for a new text and for an overlay that carries no colour.
    const QString color = index && !state_.overlays[*index].color.isEmpty() ? state_.overlays[*index].color
                                                                           : QStringLiteral("#FFFFFF");
    // Ask about the overlay by its place and text: the list may change meanwhile.
    auto asking = askText(this, text, color);
    const auto answer = co_await std::move(asking);
    if (!self || !answer) co_return;
    // Drops the answer when the place no longer holds the same overlay. If overlay 2 of three was
    // being edited and one was removed meanwhile, the size is 2, so index 2 is past the end; if
    // another moved into its place, the text usually differs.
    if (index && (*index >= state_.overlays.size() || state_.overlays[*index].text != text)) co_return;
    if (applyText(state_.overlays, index, answer->first, answer->second) == TextOutcome::tooMany)
        common::toast(this, i18n::t(QStringLiteral("story.edit.tooMany"), {{"n", kMaxOverlays}}));
    refresh();
}

QCoro::Task<> StoryEditorPage::addSticker() {
    QPointer<StoryEditorPage> self(this);
    auto asking = askSticker(this);
    const auto emoji = co_await std::move(asking);
    if (!self || !emoji) co_return;
    // A full list is left unchanged and the user is told, so the refresh that follows shows the
    // same overlays as before.
    if (!addOverlay(state_.overlays, newEmoji(*emoji)))
        common::toast(this, i18n::t(QStringLiteral("story.edit.tooMany"), {{"n", kMaxOverlays}}));
    refresh();
}

QCoro::Task<> StoryEditorPage::chooseMusic() {
    QPointer<StoryEditorPage> self(this);
    auto picking = ui::feed::pickMusic(this, state_.music, video_);
    const auto pick = co_await std::move(picking);
    // A dismissed picker gives no value and keeps the current music.
    if (!self || !pick) co_return;
    state_.music = pick->m;
    refresh();
}

// Asks for the mode first, then for what that mode needs: a right and perhaps a warning for the
// square, nothing for public, a list of friends for the others. state_.audience is written once
// everything has been answered, so backing out at a later step keeps the old audience.
QCoro::Task<> StoryEditorPage::chooseAudience() {
    if (state_.busy) co_return;
    QPointer<StoryEditorPage> self(this);
    auto asking = askAudience(this, state_.audience.mode, square_);
    const auto mode = co_await std::move(asking);
    if (!self || !mode) co_return;
    if (*mode == QLatin1String("square")) {
        // Refuses only when the square state is known. If it has not arrived, square_ is empty and
        // the choice goes on.
        if (square_ && !square_->mayPost()) {
            common::toast(this, i18n::t(QStringLiteral("square.cannotPost")));
            co_return;
        }
        if (fenk::square::squareNeedsWarning()) {
            common::ConfirmOptions o;
            o.body = i18n::t(QStringLiteral("square.warn"));
            o.ok = i18n::t(QStringLiteral("common.ok"));
            auto confirming = common::confirm(this, i18n::t(QStringLiteral("story.who.square")), o);
            const bool yes = co_await std::move(confirming);
            if (!self || !yes) co_return;
            // Recorded after a yes, so a user who backs out of the warning is not counted as
            // warned.
            fenk::square::squareWarned();
        }
        fenk::square::rememberSquare(kStoryTarget, true);
        state_.audience = {QStringLiteral("square"), {}};
        co_return refresh();
    }
    // Reached for each mode but the square, so that the next editor does not preselect the square.
    fenk::square::rememberSquare(kStoryTarget, false);
    if (*mode == QLatin1String("public")) {
        state_.audience = {QStringLiteral("public"), {}};
        co_return refresh();
    }
    // The friends already chosen are offered again only for the same mode. Otherwise people picked
    // to be included would turn up as people to be excluded.
    const QStringList initial = state_.audience.mode == *mode ? state_.audience.users : QStringList();
    auto picking = ui::moments::pickFriends(this, i18n::t(QStringLiteral("story.who.") + *mode), initial);
    const auto users = co_await std::move(picking);
    if (!self || !users) co_return;
    state_.audience = users->isEmpty() ? StoryVisibility{QStringLiteral("public"), {}} : StoryVisibility{*mode, *users};
    refresh();
}

// Nothing is awaited between the busy test and setBusy(true), so a second click cannot start a
// second upload. doPublish() reports its own failures and returns normally, so the flag is cleared
// after a refusal or an error and the user can try again.
QCoro::Task<> StoryEditorPage::publish() {
    if (state_.busy) co_return;
    QPointer<StoryEditorPage> self(this);
    setBusy(true);
    auto running = doPublish();
    co_await std::move(running);
    if (self) setBusy(false);
}

QCoro::Task<> StoryEditorPage::doPublish() {
    QPointer<StoryEditorPage> self(this);
    const qint64 bytes = QFileInfo(path_).size();
    // Pictures have no player and count as 0. Both limits are checked before anything is uploaded.
    const qint64 durationMs = player_ ? player_->durationMs() : 0;
    if (const auto refused = publishRefusal(video_, bytes, durationMs)) {
        common::toast(this, *refused);
        co_return;
    }
    try {
        QString url, thumb;
        if (video_) {
            std::optional<fenk::media::VideoProbe> still;
            // Has its own try block so that a failed probe costs just the still, while a failed
            // upload goes to the outer handler and stops the publishing.
            try {
                auto probing = fenk::media::probeVideo(path_);
                still = co_await std::move(probing);
            } catch (...) {
                // No still: the story goes out without one.
            }
            if (!self) co_return;
            // Both upload calls are made before either is awaited, so the poster need not wait for
            // the whole video. Without a still, thumb stays empty.
            auto video = ui::moments::uploadMomentFile(ui::chats::im(), path_);
            if (still && !still->thumbPath.isEmpty()) {
                auto poster = ui::moments::uploadMomentFile(ui::chats::im(), still->thumbPath);
                url = co_await std::move(video);
                thumb = co_await std::move(poster);
            } else {
                url = co_await std::move(video);
            }
        } else {
            auto picture = ui::moments::uploadMomentFile(ui::chats::im(), path_);
            url = co_await std::move(picture);
        }
        if (!self) co_return;
        // Built after the uploads, so an overlay or filter changed while they ran is part of the
        // story. The seconds are whole ones: 15999 ms gives 15.
        const Json body = publishBody(state_, video_, url, thumb, durationMs / 1000);
        auto posting = fenk::stories::requests::postStory(ui::chats::im().biz(), body);
        const auto story = co_await std::move(posting);
        // Comes before the test of self on purpose: the story is already posted, so the shared
        // store must learn of it even if the editor was closed during the request.
        fenk::stories::storyStore().addMine(story);
        if (!self) co_return;
        common::toast(this, i18n::t(QStringLiteral("story.published")));
        // Cleared directly, without a refresh, because the page is about to close. publish() calls
        // setBusy(false) afterwards only if the page still exists.
        state_.busy = false;
        finish(EditedMedia{path_, video_});
    } catch (const std::exception& e) {
        if (self) common::toast(this, i18n::t(QStringLiteral("story.publishFailed"), {{"err", common::errText(e)}}));
    }
}

// Everything the worker needs is copied into the job, and no member is read after the wait, so the
// page may close while the JPEG is made. A failure arrives as an exception, which doSend() turns
// into a toast.
QCoro::Task<QString> StoryEditorPage::flattened() {
    // A copy: co_return moves from what it is given.
    if (!state_.edited() || !canvas_->isVisible()) co_return QString(path_);
    // Just the box of the medium, not the whole canvas, so the empty margins around a picture do
    // not end up in the JPEG.
    const QRectF box = canvas_->mediaBox();
    FlattenJob job;
    job.picture = path_;
    job.filter = state_.filterName();
    job.overlays = state_.overlays;
    job.target = flattenTarget(state_.mediaSize.value_or(box.size()), box.size());
    auto working = flattenToJpeg(std::move(job));
    co_return co_await std::move(working);
}

QCoro::Task<> StoryEditorPage::sendToFriend() {
    QPointer<StoryEditorPage> self(this);
    ui::pickers::ConversationPick options;
    options.title = i18n::t(QStringLiteral("story.sendToFriend"));
    auto picking = ui::pickers::pickConversation(this, ui::chats::im(), options);
    const auto chat = co_await std::move(picking);
    // The busy flag is tested after the picker, since a publish may have started while it was
    // open.
    if (!self || !chat || state_.busy) co_return;
    setBusy(true);
    auto running = doSend(*chat);
    co_await std::move(running);
    if (self) setBusy(false);
}

// Reads what it needs from the page before the first wait and uses no member later, so it can
// finish after the page is gone. A probe that throws does not stop the message from being made.
// The duration is cut to whole seconds: 12900 ms gives 12.
QCoro::Task<imsdk::ImMessage> StoryEditorPage::videoMessage() {
    const QString snapshot = fenk::media::tempPath(QStringLiteral("jpg"));
    QString still = snapshot;
    // Read before the probe: the editor may close while it runs.
    const QString path = path_;
    const qint64 seconds = player_ ? player_->durationMs() / 1000 : 0;
    try {
        auto probing = fenk::media::probeVideo(path);
        const auto probe = co_await std::move(probing);
        // The prober names its own file; keep it under the path asked for.
        if (probe && !probe->thumbPath.isEmpty() && QFile::rename(probe->thumbPath, snapshot)) still = snapshot;
    } catch (...) {
    }
    auto creating = ui::chats::im().client().messageManager().createVideoMessageFromFullPath(
        path.toStdString(), videoMime(path).toStdString(), seconds, still.toStdString());
    co_return co_await std::move(creating);
}

// Takes the chat by value, so the coroutine keeps its own copy across the waits. The steps go from
// local to remote: make the file, check its size, wait for the session, create the message, send
// it.
QCoro::Task<> StoryEditorPage::doSend(imsdk::ImConversation chat) {
    QPointer<StoryEditorPage> self(this);
    try {
        QString file = path_;
        if (!video_) {
            auto flattening = flattened();
            file = co_await std::move(flattening);
        }
        if (!self) co_return;
        // Measures the file that will really be sent. For an edited picture that is the new JPEG,
        // whose size can differ a lot from the picked file's.
        if (const auto refused = media::checkSize(video_ ? QStringLiteral("video") : QStringLiteral("image"),
                                                  QFileInfo(file).size())) {
            common::toast(this, *refused);
            co_return;
        }
        auto ready = ui::chats::im().untilReady();
        co_await std::move(ready);
        if (!self) co_return;
        imsdk::ImMessage message;
        if (video_) {
            auto making = videoMessage();
            message = co_await std::move(making);
        } else {
            auto making = ui::chats::im().client().messageManager().createImageMessageFromFullPath(file.toStdString());
            message = co_await std::move(making);
        }
        if (!self) co_return;
        // The message is moved because it is not needed again, but chat is not, as its name is
        // shown in the toast below.
        auto sending = send::sendToConversation(chat, std::move(message));
        const bool ok = co_await std::move(sending);
        if (!self) co_return;
        // A send can fail by returning false as well as by throwing. Both leave the page open with
        // the edits intact.
        if (!ok) {
            common::toast(this, i18n::t(QStringLiteral("story.sendFailed")));
            co_return;
        }
        common::toast(this, i18n::t(QStringLiteral("story.sentTo"), {{"name", QString::fromStdString(chat.showName())}}));
        state_.busy = false;
        // Returns the file that was sent, which is the flattened JPEG for an edited picture; a
        // publish returns the picked file instead.
        finish(EditedMedia{file, video_});
    } catch (const std::exception& e) {
        if (self) common::toast(this, common::errText(e));
    }
}

// Cannot wait for an answer, so it refuses the close and lets leave() ask; after a yes, leave()
// closes the page itself. A page where only music or an audience was chosen closes without a
// question.
bool StoryEditorPage::canClose() {
    if (!state_.edited()) return true;
    detach(leave(), "leave story editor");
    return false;
}

QCoro::Task<> StoryEditorPage::leave() {
    QPointer<StoryEditorPage> self(this);
    if (state_.edited()) {
        common::ConfirmOptions o;
        o.danger = true;
        auto asking = common::confirm(this, i18n::t(QStringLiteral("story.discard")), o);
        const bool yes = co_await std::move(asking);
        if (!self || !yes) co_return;
    }
    // Finishing without a value is what tells the opener that nothing was published or sent.
    finish();
}

QCoro::Task<std::optional<EditedMedia>> openStoryEditor(QWidget* context, QString path, bool isVideo) {
    auto* nav = ui::Navigator::rootOf(context);
    // Without a navigator no page is created. The caller gets the same empty result as when the
    // user leaves the editor.
    if (!nav) co_return std::nullopt;
    auto route = nav->pushFor<EditedMedia>(new StoryEditorPage(std::move(path), isVideo));
    co_return co_await std::move(route);
}

}  // namespace fenk::ui::stories::editor

#include "moc_story_editor_page.cpp"
