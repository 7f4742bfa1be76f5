/*
 * Connects the story viewer and the comments sheet to the app's services and holds the entry
 * points for opening, replying to and posting stories. standardViewerEnv() and
 * standardCommentsEnv() fill structs of callbacks that forward to requests, stores, caches and
 * sheets, so the widgets do not call these services themselves. openStoryById() and openMine()
 * prepare story groups and pass them to openStoryViewer(), which pushes the viewer on the
 * navigator. startNewStory() picks a file and gives it to the editor if one is set, or else
 * uploads a picture and posts it. Coroutines that touch a widget after waiting check a QPointer to
 * it first.
 */
#include "ui/stories/story_open.h"

#include "api/errors.h"
#include "feed/feed_music.h"
#include "feed/story_reply.h"
#include "feed/story_requests.h"
#include "feed/story_store.h"
#include "im/moments/moments_store.h"
#include "im/pipeline/send_setup.h"
#include "im/session/im.h"
#include "media/cached_image.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/chat/frame/report_sheet.h"
#include "ui/chats/chats_env.h"
#include "ui/media/media_save.h"
#include "ui/media/viewer_rules.h"
#include "media/download_cache.h"
#include "media/video_cache.h"
#include "ui/settings/settings_sheet.h"
#include "ui/stories/square_side.h"
#include "engine/clock.h"
#include "ui/kit/navigator.h"
#include "ui/widgets/common.h"
#include "ui/widgets/upload_picture.h"
#include "util/detach.h"

#include <QFileDialog>
#include <QImageReader>
#include <QPointer>

namespace fenk::ui::stories {

using namespace fenk::stories;

// The user id is read once, when the env is built, while the callbacks look up Im::I() on each
// call. The callbacks that are coroutines capture nothing; their data comes in as by-value
// parameters or singletons, so a suspended one does not depend on its lambda object still
// existing.
ViewerEnv standardViewerEnv() {
    ViewerEnv env;
    env.me = Im::I().userID.get().value_or(QString());
    env.picture = [](QString url) -> QCoro::Task<QImage> {
        const auto safe = media::safeMediaUrl(url);
        // A rejected link becomes an exception, so the caller sees it the same way as a failed
        // download.
        if (!safe) throw std::runtime_error("not a media link");
        auto job = media::cachedUrlImage(*safe);
        co_return co_await job;
    };
    env.markSeen = [](const Story& s) { storyStore().markSeen(s.id); };
    env.view = [](QString id, QString reaction) -> QCoro::Task<> {
        try {
            auto job = requests::viewStory(Im::I().biz(), id, reaction);
            co_await job;
        } catch (...) {
            // Views are best effort: the next showing reports again.
        }
    };
    env.viewers = [](QString id) { return requests::storyViewers(Im::I().biz(), id); };
    env.reply = [](QString owner, Story story, QString text, QString emoji) -> QCoro::Task<bool> {
        StoryReply r;
        r.story = story.id;
        r.thumb = story.media.preview();
        r.kind = story.media.type;
        r.text = text;
        r.emoji = emoji;
        auto job = sendStoryReply(owner, r);
        co_return co_await job;
    };
    env.remove = [](QString id) -> QCoro::Task<> {
        auto job = requests::deleteStory(Im::I().biz(), id);
        co_await job;
        // Runs only after the server call succeeded; if that throws, the story stays in the local
        // store and the error reaches the caller.
        storyStore().removeMine(id);
    };
    env.playMusic = [](const Story& s) {
        // Play, pause, resume and stop all pass the same "story" key, and have to keep doing so to
        // address the same playback.
        if (s.music) detach(fenk::feed::FeedMusic::I().play(QStringLiteral("story"), *s.music), "story music");
    };
    env.pauseMusic = [](bool paused) {
        if (paused)
            fenk::feed::FeedMusic::I().pause(QStringLiteral("story"));
        else
            fenk::feed::FeedMusic::I().resume(QStringLiteral("story"));
    };
    env.stopMusic = [] { fenk::feed::FeedMusic::I().stop(QStringLiteral("story")); };
    env.like = [](QString id) -> QCoro::Task<> {
        // A like is the view request with a heart as its reaction. Unlike env.view, it lets errors
        // through, so the caller can react to a failed like.
        auto job = requests::viewStory(Im::I().biz(), id, QStringLiteral("\u2764\uFE0F"));
        co_await job;
    };
    env.squareBlock = [](QString user) -> QCoro::Task<> {
        auto job = requests::squareBlock(Im::I().biz(), user);
        co_await job;
    };
    env.save = [](const QWidget* context, Story s) -> QCoro::Task<> {
        const auto safe = media::safeMediaUrl(s.media.url);
        // A link that safeMediaUrl() rejects ends the save silently, without an exception.
        if (!safe) co_return;
        QPointer<const QWidget> alive(context);
        const bool video = s.media.isVideo();
        const QString name = media_pages::mediaSaveName(*safe, video, Clock::I().nowMs());
        // Videos pass the file name made above, while pictures pass the fixed word "image", as
        // fetchStoriesAhead() does for its downloads.
        auto fetching = media::cachedDownload(*safe, video ? name : QStringLiteral("image"));
        const QString file = co_await std::move(fetching);
        // The download can outlast the page, and the save step needs a living context.
        if (!alive) co_return;
        auto saving = media_pages::saveMediaFile(context, file, name);
        co_await std::move(saving);
    };
    env.share = [](QWidget* context, Story s) { return shareStory(context, std::move(s)); };
    // This lambda captures me but is not a coroutine itself: it hands the env and the story to
    // showStoryComments() by value and returns that task.
    env.comments = [me = env.me](QWidget* context, Story s) {
        return showStoryComments(context, standardCommentsEnv(me), std::move(s));
    };
    env.fetchAhead = [](const QList<Story>& next) { fetchStoriesAhead(next); };
    env.ensurePeople = [](const QStringList& users) { fenk::moments::Moments::I().ensurePeople(users); };
    env.report = [](const QWidget* context, Json target) {
        return report_sheet::showReportSheet(context, Im::I().biz(), std::move(target));
    };
    // The profile page the rest of the app opens for a user.
    env.openProfile = [](QWidget* context, QString user) -> QCoro::Task<> {
        auto& pageFor = ui::chats::hooks().pageFor;
        auto* nav = ui::Navigator::rootOf(context);
        // Does nothing when no page hook is installed or the context has no navigator; the hook
        // may also return no page, which is checked below.
        if (!pageFor || !nav) co_return;
        QWidget* page = pageFor(ui::chats::Screen::userProfile, user);
        if (!page) co_return;
        auto route = nav->pushFor<bool>(page);
        co_await std::move(route);
    };
    env.nameOf = [](const QString& u) { return fenk::moments::Moments::I().nameOf(u); };
    env.faceOf = [](const QString& u) { return fenk::moments::Moments::I().faceOf(u); };
    return env;
}

// confirmDelete is left unset here, so StoryCommentsSheet::act() asks through common::confirm().
CommentsEnv standardCommentsEnv(QString me) {
    CommentsEnv env;
    env.me = std::move(me);
    env.load = [](QString id) { return requests::storyComments(Im::I().biz(), id); };
    env.add = [](QString id, QString text) { return requests::addStoryComment(Im::I().biz(), id, text); };
    env.remove = [](QString id, QString comment) -> QCoro::Task<> {
        auto job = requests::deleteStoryComment(Im::I().biz(), id, comment);
        co_await job;
    };
    env.report = [](const QWidget* context, Json target) {
        return report_sheet::showReportSheet(context, Im::I().biz(), std::move(target));
    };
    env.ensurePeople = [](const QStringList& users) { fenk::moments::Moments::I().ensurePeople(users); };
    env.nameOf = [](const QString& u) { return fenk::moments::Moments::I().nameOf(u); };
    env.faceOf = [](const QString& u) { return fenk::moments::Moments::I().faceOf(u); };
    env.choose = [](const QWidget* context, QStringList choices) -> QCoro::Task<std::optional<QString>> {
        std::vector<settings::SheetChoice> rows;
        // Each row starts with the choice string itself, which act() later compares with the same
        // words. A string other than "copy" or "delete" gets the report row, so a new entry in
        // commentChoices() needs its own branch here.
        for (const QString& c : choices) {
            if (c == QLatin1String("copy"))
                rows.push_back({c, settings::SettingsIcon::document, i18n::t(QStringLiteral("common.copy"))});
            else if (c == QLatin1String("delete"))
                rows.push_back({c, settings::SettingsIcon::trash, i18n::t(QStringLiteral("common.delete")), {}, true});
            else
                rows.push_back({c, settings::SettingsIcon::shield, i18n::t(QStringLiteral("square.report"))});
        }
        auto picking = settings::pickFromSheet(context, QString(), std::move(rows));
        co_return co_await std::move(picking);
    };
    return env;
}

// Pictures start as separate detached downloads, while video links are collected in order and
// handed over in a single call at the end.
void fetchStoriesAhead(const QList<Story>& next) {
    QStringList videos;
    const auto image = [](const QString& url) {
        if (const auto safe = media::safeMediaUrl(url))
            detach([](QString u) -> QCoro::Task<> {
                // The link comes in as a by-value parameter, so the detached coroutine owns it
                // after the image lambda has returned. Failures are swallowed here because nobody
                // awaits this task.
                try {
                    auto job = media::cachedDownload(u, QStringLiteral("image"));
                    co_await std::move(job);
                } catch (...) {
                    // Best effort: the viewer fetches it when shown.
                }
            }(*safe), "story ahead");
    };
    for (const Story& s : next) {
        const auto url = media::safeMediaUrl(s.media.url);
        // A story whose main link is rejected is skipped entirely, including its thumbnail and
        // music.
        if (!url) continue;
        if (s.media.isVideo()) {
            videos << *url;
            if (!s.media.thumb.isEmpty()) image(s.media.thumb);
        } else {
            image(*url);
        }
        if (s.music) detach(fenk::feed::FeedMusic::I().fetchAhead(*s.music), "story music ahead");
    }
    media::VideoCache::I().want(videos);
}

// Folds failures into the return value: an exception at one of the steps and a submit that yields
// no value both give false, so callers need no try block.
QCoro::Task<bool> sendStoryReply(QString owner, StoryReply reply) {
    try {
        auto ready = Im::I().untilReady();
        // The client is used only after this wait, since a reply may be requested before the
        // session is ready.
        co_await std::move(ready);
        auto creating = Im::I().client().messageManager().createCustomMessage(reply.toData(), std::string(),
                                                                               reply.summary().toStdString());
        imsdk::ImMessage message = co_await std::move(creating);
        auto sending = send::outbox().submit(std::move(message), owner);
        const auto sent = co_await std::move(sending);
        co_return sent.has_value();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> openStoryViewer(QWidget* context, QList<StoryGroup> groups, int group, std::optional<int> start,
                              std::optional<SquareSource> square) {
    auto* nav = ui::Navigator::rootOf(context);
    // Checked before the viewer is created, so an early return leaves no widget without an owner.
    if (!nav || groups.isEmpty()) co_return;
    auto* viewer = new StoryViewer(standardViewerEnv(), std::move(groups), group, start, std::move(square));
    QPointer<StoryViewer> guard(viewer);
    auto route = nav->pushFor<bool>(viewer);
    viewer->setFocus();
    // The coroutine stays suspended until the pushed route finishes, so awaiting openStoryViewer()
    // means waiting for the viewer to close.
    co_await std::move(route);
}

QCoro::Task<> openStoryById(QWidget* context, QString storyID) {
    QPointer<QWidget> alive(context);
    try {
        auto job = requests::story(Im::I().biz(), storyID);
        const Story story = co_await job;
        if (!alive) co_return;
        // An answer without an id is turned into a 404, so it takes the same path as a story the
        // server reports missing.
        if (story.id.isEmpty()) throw api::BizException(404, QStringLiteral("no such story"));
        QList<StoryGroup> groups;
        // The single story forms a group of its own, which is why the viewer is opened at group 0,
        // story 0.
        groups << StoryGroup{story.owner, {story}, false, 0};
        // A square story opened alone plays in square mode without a profile link.
        std::optional<SquareSource> square;
        if (story.visibility.mode == QLatin1String("square")) square = singleStorySource(story);
        auto viewing = openStoryViewer(context, std::move(groups), 0, 0, std::move(square));
        co_await std::move(viewing);
    } catch (const api::BizException& e) {
        if (e.status == 404) {
            // The story is marked as gone even if the context has been destroyed meanwhile; only
            // the toast needs the widget.
            markStoryGone(storyID);
            if (alive) common::toast(context, i18n::t(QStringLiteral("story.expired")));
        } else if (alive) {
            common::toast(context, common::errText(e));
        }
    } catch (const std::exception& e) {
        if (alive) common::toast(context, common::errText(e));
    }
}

// Returns a reference to one shared slot, so assigning to it installs the editor. Until then it is
// empty and startNewStory() takes its fallback path.
StoryEditor& storyEditor() {
    static StoryEditor editor;
    return editor;
}

// The picker is also a replaceable slot, with the system file dialog as its default. Cancelling
// that dialog gives an empty string, which ends startNewStory().
std::function<QString(QWidget*)>& storyFilePicker() {
    static std::function<QString(QWidget*)> picker = [](QWidget* context) {
        return QFileDialog::getOpenFileName(context, QString(), QString(),
                                            QStringLiteral("Pictures and videos (*.png *.jpg *.jpeg *.webp *.gif "
                                                           "*.bmp *.mp4 *.mov *.webm *.mkv *.m4v)"));
    };
    return picker;
}

QCoro::Task<> startNewStory(QWidget* context) {
    QPointer<QWidget> alive(context);
    const QString path = storyFilePicker()(context);
    // The file dialog runs its own event loop, so the context can be destroyed before the picker
    // returns.
    if (path.isEmpty() || !alive) co_return;
    const bool video = isVideoPath(path);
    // An installed editor takes over completely for pictures and videos alike; the upload and post
    // below are only for running without one.
    if (storyEditor()) {
        auto editing = storyEditor()(context, path, video);
        co_await std::move(editing);
        co_return;
    }
    if (video) {
        // Without the editor a video has no still and no length: not posted.
        common::toast(context, i18n::t(QStringLiteral("story.sendFailed")));
        co_return;
    }
    try {
        const QSize size = QImageReader(path).size();
        auto uploading = uploadBoundedPicture(Im::I(), path, QStringLiteral("story.jpg"));
        const QString url = co_await std::move(uploading);
        if (url.isEmpty()) throw std::runtime_error("the upload gave no address");
        // The upload is bounded to 640 px on its long side; keep the shape.
        const double s = size.isValid() ? std::min(1.0, 640.0 / std::max(size.width(), size.height())) : 1.0;
        StoryMedia m;
        m.url = url;
        // For a 1280 x 960 picture s is 0.5 and the story records 640 x 480; a 300 x 200 one keeps
        // its size because s is capped at 1. When the reader cannot tell the size, both values are
        // 0.
        m.w = size.isValid() ? qint64(size.width() * s) : 0;
        m.h = size.isValid() ? qint64(size.height() * s) : 0;
        auto posting = requests::postStory(Im::I().biz(), Json{{"media", m.toJson()}, {"visibility", {{"mode", "public"}}}});
        const Story story = co_await std::move(posting);
        // Stores the story the server returned, not the local draft, and does so even when the
        // context is gone.
        storyStore().addMine(story);
        if (alive) common::toast(context, i18n::t(QStringLiteral("story.posted")));
    } catch (const std::exception& e) {
        if (alive) common::toast(context, common::errText(e));
    }
}

void openMine(QWidget* context) {
    const auto& mine = storyStore().feed().mine;
    // With no story of one's own there is nothing to play, so the same entry point starts a new
    // one.
    if (mine.isEmpty()) return detach(startNewStory(context), "new story");
    // Copies the stories into the group, so the viewer does not depend on the store's list, which
    // can change while it is open.
    StoryGroup own{Im::I().userID.get().value_or(QString()), mine, false, 0};
    detach(openStoryViewer(context, {own}, 0, 0), "own stories");
}

}  // namespace fenk::ui::stories
