// What the viewer does besides playing: replies and reactions, the own
// story's viewers, save and delete, and the square side column's like,
// comments, share, report and block. Each action that opens a sheet, menu or
// dialog pauses playback while it is open.
#include "ui/stories/story_viewer.h"

#include "services/i18n.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QLineEdit>
#include <QMenu>

namespace fenk::ui::stories {

// Runs any task with playback paused, releasing the hold whether the task ends or throws. The
// exception is kept aside first, so the release comes before the caller sees the error. The viewer
// can be destroyed while the task runs, so its members are touched again only when the guard still
// points to it.
QCoro::Task<> StoryViewer::held(QCoro::Task<> task) {
    QPointer<StoryViewer> self(this);
    setHeld(true);
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) setHeld(false);
    if (failure) std::rethrow_exception(failure);
}

// Sends a reply text, an emoji reaction or both. A text of spaces alone counts as empty after
// trimming, so "  " without an emoji ends here and nothing goes out.
QCoro::Task<> StoryViewer::send(QString emoji, QString text) {
    text = text.trimmed();
    if (text.isEmpty() && emoji.isEmpty()) co_return;
    QPointer<StoryViewer> self(this);
    const Story story = cursor_.current();
    // A copy: the viewer may close while the reply goes, and the reaction still counts.
    const auto view = env_.view;
    bool ok = false;
    if (env_.reply) {
        // A reply that throws only turns ok false, so the reaction below is still recorded and the
        // failure is told by the toast at the end.
        try {
            auto job = env_.reply(story.owner, story, text, emoji);
            ok = co_await job;
        } catch (...) {
            ok = false;
        }
    }
    if (!emoji.isEmpty() && view) {
        auto job = view(story.id, emoji);
        co_await job;
    }
    if (!self) co_return;
    // The field is emptied only once its text has gone. After a failure the text stays for another
    // try, and a bare reaction leaves a half-written reply alone.
    if (ok && !text.isEmpty()) {
        reply_->clear();
        reply_->clearFocus();
        setFocus();
        sync();
    }
    common::toast(this, i18n::t(ok ? (emoji.isEmpty() ? QStringLiteral("story.replied") : QStringLiteral("story.reacted"))
                                   : QStringLiteral("story.replyFailed")));
}

// The hold covers both the loading and the open sheet. A failed load still opens the sheet, with
// an error row in place of the names.
QCoro::Task<> StoryViewer::showViewers() {
    QPointer<StoryViewer> self(this);
    const Story story = cursor_.current();
    setHeld(true);
    QList<fenk::stories::StoryViewer> list;
    bool failed = false;
    try {
        if (env_.viewers) {
            auto job = env_.viewers(story.id);
            list = co_await job;
        }
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    QMenu sheet(this);
    sheet.setObjectName(QStringLiteral("story-viewers-sheet"));
    QFont title = sheet.font();
    title.setBold(true);
    QAction* head = sheet.addAction(i18n::t(QStringLiteral("story.viewersTitle")));
    head->setFont(title);
    // Disabled entries serve as plain text rows: the heading here, and the error or empty notes
    // below.
    head->setEnabled(false);
    sheet.addSeparator();
    if (failed) sheet.addAction(i18n::t(QStringLiteral("story.loadFailed")))->setEnabled(false);
    if (!failed && list.isEmpty()) sheet.addAction(i18n::t(QStringLiteral("story.noViewers")))->setEnabled(false);
    for (const auto& v : list) {
        QString line = (env_.nameOf ? env_.nameOf(v.user) : v.user) + QStringLiteral("  ·  ") +
                       fenk::stories::storyAgo(v.at, Clock::I().nowMs());
        if (!v.reaction.isEmpty()) line += QStringLiteral("  ") + v.reaction;
        sheet.addAction(line);
    }
    // The bottom bar paints this count. A successful load sets it to the length of the list, while
    // a failed one keeps the last known number instead of dropping to 0.
    viewerCount_ = failed ? viewerCount_ : std::optional<int>(int(list.size()));
    // The sheet opens upwards, its lower edge at the top of the viewers box: with that top at y
    // 848 and a sheet 200 high, it starts at 648.
    sheet.exec(mapToGlobal(viewersBox().topLeft() - QPoint(0, sheet.sizeHint().height())));
    if (self) setHeld(false);
}

// Holds playback from the question until the story is gone. Each early exit with the viewer still
// alive releases the hold, or the story would stay paused. The story is copied before the first
// wait, so the id removed is that of the story the question was about.
QCoro::Task<> StoryViewer::deleteCurrent() {
    QPointer<StoryViewer> self(this);
    const Story story = cursor_.current();
    setHeld(true);
    const bool sure = co_await common::confirm(
        this, i18n::t(QStringLiteral("story.deleteTitle")),
        {.body = i18n::t(QStringLiteral("story.deleteMsg")), .ok = i18n::t(QStringLiteral("common.delete")), .danger = true});
    if (!self) co_return;
    if (!sure) co_return setHeld(false);
    try {
        if (env_.remove) {
            auto job = env_.remove(story.id);
            co_await job;
        }
    } catch (const std::exception& e) {
        if (self) {
            common::toast(this, common::errText(e));
            setHeld(false);
        }
        co_return;
    }
    if (!self) co_return;
    held_ = false;
    // A true result means that there is still a story to show; otherwise the viewer closes.
    if (cursor_.remove(story.id))
        show_();
    else
        close_();
}

// The menu blocks until it closes. Its hold ends before the chosen action starts, because
// deleteCurrent and saveCurrent take a hold of their own. Dismissing the menu gives a null choice,
// which matches neither entry.
void StoryViewer::more() {
    setHeld(true);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("story-more-menu"));
    QAction* save = menu.addAction(i18n::t(QStringLiteral("common.save")));
    QAction* del = menu.addAction(i18n::t(QStringLiteral("common.delete")));
    QAction* chosen = menu.exec(mapToGlobal(moreBox().bottomLeft()));
    setHeld(false);
    if (chosen == del) detach(deleteCurrent(), "story delete");
    if (chosen == save) detach(saveCurrent(), "story save");
}

QCoro::Task<> StoryViewer::saveCurrent() {
    QPointer<StoryViewer> self(this);
    const Story story = cursor_.current();
    // Checked before the hold is taken, so that leaving here cannot keep playback paused.
    if (story.media.url.isEmpty() || !env_.save) co_return;
    setHeld(true);
    try {
        auto job = env_.save(this, story);
        co_await job;
    } catch (...) {
        if (self) common::toast(this, i18n::t(QStringLiteral("common.saveFailed")));
    }
    if (self) setHeld(false);
}

QCoro::Task<> StoryViewer::openOwnerProfile() {
    QPointer<StoryViewer> self(this);
    const QString owner = cursor_.currentGroup().userID;
    if (noProfile() || owner.isEmpty() || !env_.openProfile) co_return;
    try {
        // held releases playback before it rethrows, so the toast below appears with the viewer no
        // longer on hold.
        auto job = held(env_.openProfile(this, owner));
        co_await std::move(job);
    } catch (const std::exception& e) {
        if (self) common::toast(this, common::errText(e));
    }
}

// Counts the like before the server answers and takes it back on an error: 41 shows 42 at once and
// returns to 41. The id in liked_ also stops a second like while the first is under way.
QCoro::Task<> StoryViewer::like() {
    const Story story = cursor_.current();
    if (mine() || liked_.contains(story.id) || !env_.like) co_return;
    QPointer<StoryViewer> self(this);
    liked_.insert(story.id);
    Story more = story;
    ++more.likes;
    cursor_.replace(more);
    update();
    try {
        auto job = env_.like(story.id);
        co_await job;
    } catch (const std::exception& e) {
        if (!self) co_return;
        liked_.remove(story.id);
        // The story is looked up again by id and lowered from its present count, so that other
        // numbers changed during the wait survive. If the viewer has moved on to another user, no
        // story matches and only the mark in liked_ is undone.
        const auto& list = cursor_.currentGroup().stories;
        for (const Story& s : list)
            if (s.id == story.id) {
                Story back = s;
                back.likes = std::max<qint64>(0, back.likes - 1);
                cursor_.replace(back);
                break;
            }
        update();
        common::toast(this, common::errText(e));
    }
}

QCoro::Task<> StoryViewer::showComments() {
    QPointer<StoryViewer> self(this);
    const Story story = cursor_.current();
    if (!env_.comments) co_return;
    setHeld(true);
    std::optional<int> count;
    try {
        auto job = env_.comments(this, story);
        count = co_await job;
    } catch (const std::exception& e) {
        if (self) common::toast(this, common::errText(e));
    }
    if (!self) co_return;
    // The count is empty after a failed call, and then the old number stays. Otherwise it goes
    // into a fresh copy of the story, not the one taken before the wait, which would undo a like
    // made in the meantime.
    if (count) {
        for (const Story& s : cursor_.currentGroup().stories)
            if (s.id == story.id) {
                Story counted = s;
                counted.comments = *count;
                cursor_.replace(counted);
                break;
            }
    }
    setHeld(false);
}

QCoro::Task<> StoryViewer::share() {
    if (!env_.share || !cursor_.valid()) co_return;
    QPointer<StoryViewer> self(this);
    try {
        auto job = held(env_.share(this, cursor_.current()));
        co_await std::move(job);
    } catch (const std::exception& e) {
        if (self) common::toast(this, common::errText(e));
    }
}

// Like more(), this drops its hold before squareMenu takes another. The menu is shifted left by
// its own width, so it opens beside the button and not past the column's edge.
void StoryViewer::sideMenu() {
    setHeld(true);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("square-more-menu"));
    QAction* report = menu.addAction(i18n::t(QStringLiteral("square.report")));
    QAction* block = menu.addAction(i18n::t(QStringLiteral("square.block")));
    QAction* chosen = menu.exec(mapToGlobal(sideBox(Side::more).topLeft() - QPoint(menu.sizeHint().width(), 0)));
    setHeld(false);
    if (chosen == report) detach(squareMenu(QStringLiteral("report")), "square report");
    if (chosen == block) detach(squareMenu(QStringLiteral("block")), "square block");
}

// Carries out "report" or "block"; any other action ends without effect. A report leaves the
// viewer where it is, while a block also removes the user's whole group from the cursor.
QCoro::Task<> StoryViewer::squareMenu(QString action) {
    QPointer<StoryViewer> self(this);
    if (!squareMode() || mine() || !cursor_.valid()) co_return;
    const Story story = cursor_.current();
    if (action == QLatin1String("report")) {
        if (!env_.report) co_return;
        auto job = held(env_.report(this, Json{{"type", "story"}, {"targetID", story.id.toStdString()}}));
        co_await std::move(job);
        co_return;
    }
    if (action != QLatin1String("block") || !env_.squareBlock) co_return;
    setHeld(true);
    bool sure = false;
    // The host may supply its own question; without one the common dialog asks.
    if (env_.confirmBlock) {
        auto asking = env_.confirmBlock(this);
        sure = co_await std::move(asking);
    } else {
        auto asking = common::confirm(this, i18n::t(QStringLiteral("square.blockTitle")),
                                      {.body = i18n::t(QStringLiteral("square.blockMsg")),
                                       .ok = i18n::t(QStringLiteral("square.block")),
                                       .danger = true});
        sure = co_await std::move(asking);
    }
    if (!self) co_return;
    if (!sure) co_return setHeld(false);
    try {
        auto job = env_.squareBlock(story.owner);
        co_await job;
    } catch (const std::exception& e) {
        if (self) {
            common::toast(this, common::errText(e));
            setHeld(false);
        }
        co_return;
    }
    if (!self) co_return;
    common::toast(this, i18n::t(QStringLiteral("square.blocked")));
    held_ = false;
    // That user's stories leave what this viewer shows.
    const int at = cursor_.group();
    cursor_.groups().removeAt(at);
    // This has to come before the moves below: with no groups left, size minus one would give the
    // index -1.
    if (cursor_.groups().isEmpty()) co_return close_();
    // After the removal the next user sits at the same index. With users A, B and C, blocking B at
    // 1 leaves C at 1, shown from the first story. Blocking C at 2 leaves two groups, so the
    // cursor goes to B at 1 while further people are asked for.
    if (at >= cursor_.groups().size()) {
        // It was the last user: on to further users, or the end.
        cursor_.moveTo(int(cursor_.groups().size()) - 1, 0);
        auto asking = morePeople();
        co_await std::move(asking);
        co_return;
    }
    cursor_.moveTo(at, 0);
    show_();
}

}  // namespace fenk::ui::stories
