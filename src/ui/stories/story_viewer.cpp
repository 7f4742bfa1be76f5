#include "ui/stories/story_viewer.h"

#include "services/i18n.h"
#include "ui/kit/navigator.h"
#include "ui/stories/story_paint.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace fenk::ui::stories {
namespace {

constexpr int kHoldMs = 350;  // a press this long holds the story

}  // namespace

QStringList commentChoices(const QString& me, const Story& story, const fenk::stories::StoryComment& comment) {
    QStringList out{QStringLiteral("copy")};
    if (!me.isEmpty() && (me == comment.user || me == story.owner)) out << QStringLiteral("delete");
    if (commentReportTarget(story, comment, me)) out << QStringLiteral("report");
    return out;
}

std::optional<Json> commentReportTarget(const Story& story, const fenk::stories::StoryComment& comment,
                                        const QString& me) {
    if (!me.isEmpty() && comment.user == me) return std::nullopt;
    return Json{{"type", "story_comment"},
                {"targetID", (story.id + QLatin1Char('/') + comment.id).toStdString()},
                {"senderID", comment.user.toStdString()},
                {"summary", comment.text.toStdString()}};
}

const QStringList& StoryViewer::reactions() {
    static const QStringList list = {QStringLiteral("\u2764\uFE0F"), QStringLiteral("\U0001F602"),
                                     QStringLiteral("\U0001F62E"),   QStringLiteral("\U0001F622"),
                                     QStringLiteral("\U0001F44D"),   QStringLiteral("\U0001F525")};
    return list;
}

StoryViewer::StoryViewer(ViewerEnv env, QList<StoryGroup> groups, int group, std::optional<int> start, QWidget* parent)
    : QWidget(parent),
      env_(std::move(env)),
      cursor_(std::move(groups), group, start),
      wheel_([this](int d) { person(d); }, [] { return Clock::I().nowMs(); }) {
    setObjectName(QStringLiteral("storyViewer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    avatars_ = std::make_unique<ui::AvatarPainter>([this] { update(); });
    reply_ = new QLineEdit(this);
    reply_->setObjectName(QStringLiteral("story-reply"));
    reply_->setPlaceholderText(i18n::t(QStringLiteral("story.replyPh")));
    reply_->setMaxLength(500);
    // Typing starts with a click: the keys belong to the viewer until then.
    reply_->setFocusPolicy(Qt::ClickFocus);
    reply_->setStyleSheet(QStringLiteral(
        "QLineEdit{color:white;background:transparent;border:1px solid rgba(255,255,255,138);"
        "border-radius:20px;padding:8px 14px;font-size:14px}"
        "QLineEdit:focus{border-color:white}"));
    reply_->installEventFilter(this);
    connect(reply_, &QLineEdit::returnPressed, this, [this] { detach(send({}, reply_->text()), "story reply"); });
    frame_ = new QTimer(this);
    frame_->setInterval(33);
    connect(frame_, &QTimer::timeout, this, [this] { update(); });
    QTimer::singleShot(0, this, [this] { show_(); });
}

StoryViewer::~StoryViewer() {
    done_.cancel();
    holdTimer_.cancel();
    if (env_.stopMusic) env_.stopMusic();
}

bool StoryViewer::mine() const {
    return !env_.me.isEmpty() && cursor_.current().owner == env_.me;
}

double StoryViewer::progress() const {
    if (!running_) return base_;
    const double p = base_ + double(Clock::I().nowMs() - runStart_) / double(std::max<qint64>(1, duration_));
    return std::clamp(p, 0.0, 1.0);
}

void StoryViewer::show_() {
    if (!cursor_.valid()) return close_();
    const quint64 mine_ = ++generation_;
    const Story story = cursor_.current();
    done_.cancel();
    running_ = false;
    base_ = 0;
    ready_ = false;
    failed_ = false;
    viewerCount_.reset();
    if (imageOf_ != story.id) {
        image_ = QImage();
        prepared_ = {};
        preparedOf_.clear();
    }
    if (story.music) {
        if (env_.playMusic) env_.playMusic(story);
    } else if (env_.stopMusic) {
        env_.stopMusic();
    }
    if (mine()) {
        if (env_.viewers)
            [](QPointer<StoryViewer> self, quint64 g, QCoro::Task<QList<fenk::stories::StoryViewer>> t) -> QCoro::Task<> {
                try {
                    const auto list = co_await std::move(t);
                    if (self && self->generation_ == g) {
                        self->viewerCount_ = int(list.size());
                        self->update();
                    }
                } catch (...) {
                }
            }(this, mine_, env_.viewers(story.id));
    } else {
        // Every showing reports a view; the server keeps the first.
        if (env_.markSeen) env_.markSeen(story);
        if (env_.view) detach(env_.view(story.id, {}), "story view");
    }
    layoutReply();
    emit shown(story.id);
    detach(loadPicture(mine_, story), "story picture");
    update();
}

QCoro::Task<> StoryViewer::loadPicture(quint64 generation, Story story) {
    QPointer<StoryViewer> self(this);
    QImage picture;
    const QString url = story.media.isVideo() ? story.media.thumb : story.media.url;
    if (!url.isEmpty() && env_.picture) {
        try {
            auto job = env_.picture(url);
            picture = co_await job;
        } catch (...) {
        }
    }
    if (!self || generation_ != generation) co_return;
    if (picture.isNull()) {
        failed_ = true;
        duration_ = kFailedMs;
    } else {
        image_ = std::move(picture);
        imageOf_ = story.id;
        preparedOf_.clear();
        duration_ = story.showForMs();
    }
    ready_ = true;
    sync();
    update();
}

void StoryViewer::sync() {
    const bool paused = holding_ || held_ || (reply_ && reply_->hasFocus());
    const bool run = ready_ && !paused;
    if (run && !running_ && base_ < 1) {
        running_ = true;
        runStart_ = Clock::I().nowMs();
        const qint64 left = qint64((1 - base_) * double(duration_));
        done_ = Clock::I().singleShot(std::max<qint64>(0, left), this, [this] {
            running_ = false;
            base_ = 1;
            next();
        });
        frame_->start();
        if (env_.pauseMusic) env_.pauseMusic(false);
    } else if (!run && running_) {
        base_ = progress();
        running_ = false;
        done_.cancel();
        frame_->stop();
        if (env_.pauseMusic) env_.pauseMusic(true);
    }
    update();
}

void StoryViewer::restart() {
    done_.cancel();
    running_ = false;
    base_ = 0;
    sync();
}

void StoryViewer::next() {
    if (cursor_.next())
        show_();
    else
        close_();
}

void StoryViewer::prev() {
    if (cursor_.prev())
        show_();
    else
        restart();
}

void StoryViewer::person(int direction) {
    const int target = cursor_.group() + direction;
    if (target < 0) return restart();
    if (target >= cursor_.groups().size()) return close_();
    cursor_.moveTo(target, 0);
    show_();
}

void StoryViewer::setHolding(bool on) {
    holding_ = on;
    sync();
}

void StoryViewer::setHeld(bool on) {
    held_ = on;
    sync();
}

void StoryViewer::close_() {
    if (closed_) return;
    closed_ = true;
    done_.cancel();
    frame_->stop();
    if (env_.stopMusic) env_.stopMusic();
    emit closed();
    if (auto* nav = ui::Navigator::of(this); nav && nav->top() == this) nav->pop();
}

QCoro::Task<> StoryViewer::send(QString emoji, QString text) {
    text = text.trimmed();
    if (text.isEmpty() && emoji.isEmpty()) co_return;
    QPointer<StoryViewer> self(this);
    const Story story = cursor_.current();
    bool ok = false;
    if (env_.reply) {
        try {
            auto job = env_.reply(story.owner, story, text, emoji);
            ok = co_await job;
        } catch (...) {
            ok = false;
        }
    }
    if (!emoji.isEmpty() && env_.view) {
        auto job = env_.view(story.id, emoji);
        co_await job;
    }
    if (!self) co_return;
    if (ok && !text.isEmpty()) {
        reply_->clear();
        reply_->clearFocus();
        setFocus();
        sync();
    }
    common::toast(this, i18n::t(ok ? (emoji.isEmpty() ? QStringLiteral("story.replied") : QStringLiteral("story.reacted"))
                                   : QStringLiteral("story.replyFailed")));
}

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
    viewerCount_ = failed ? viewerCount_ : std::optional<int>(int(list.size()));
    sheet.exec(mapToGlobal(viewersBox().topLeft() - QPoint(0, sheet.sizeHint().height())));
    if (self) setHeld(false);
}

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
    if (cursor_.remove(story.id))
        show_();
    else
        close_();
}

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

QCoro::Task<bool> StoryViewer::commentAction(fenk::stories::StoryComment comment, QString action) {
    QPointer<StoryViewer> self(this);
    const Story story = cursor_.current();
    if (!commentChoices(env_.me, story, comment).contains(action)) co_return false;
    if (action == QLatin1String("copy")) {
        QApplication::clipboard()->setText(comment.text);
        common::toast(this, i18n::t(QStringLiteral("common.copied")));
        co_return false;
    }
    setHeld(true);
    bool deleted = false;
    try {
        if (action == QLatin1String("report") && env_.report) {
            auto job = env_.report(this, *commentReportTarget(story, comment, env_.me));
            co_await job;
        } else if (action == QLatin1String("delete") && env_.deleteComment) {
            auto asking = common::confirm(this, i18n::t(QStringLiteral("square.deleteComment")),
                                          {.ok = i18n::t(QStringLiteral("common.delete")), .danger = true});
            const bool sure = co_await std::move(asking);
            if (self && sure) {
                auto job = env_.deleteComment(story.id, comment.id);
                co_await job;
                deleted = true;
            }
        }
    } catch (const std::exception& e) {
        if (self) common::toast(this, common::errText(e));
    }
    if (self) setHeld(false);
    co_return deleted;
}

QCoro::Task<> StoryViewer::openOwnerProfile() {
    QPointer<StoryViewer> self(this);
    const QString owner = cursor_.current().owner;
    if (mine() || owner.isEmpty() || !env_.openProfile) co_return;
    setHeld(true);
    try {
        auto job = env_.openProfile(this, owner);
        co_await job;
    } catch (const std::exception& e) {
        if (self) common::toast(this, common::errText(e));
    }
    if (self) setHeld(false);
}

QRect StoryViewer::column() const {
    const QRect r = rect();
    if (r.width() > 700 && r.width() > 0.8 * r.height()) {
        const int w = std::min(r.width(), r.height() * 9 / 16);
        return QRect(r.left() + (r.width() - w) / 2, r.top(), w, r.height());
    }
    return r;
}

QRect StoryViewer::closeBox() const {
    const QRect c = column();
    return QRect(c.right() - 44, c.top() + 18, 44, 44);
}

QRect StoryViewer::moreBox() const {
    const QRect c = column();
    return QRect(c.right() - 88, c.top() + 18, 40, 44);
}

QRect StoryViewer::reactionBox(int i) const {
    const QRect c = column();
    const int w = c.width() / 6;
    return QRect(c.left() + i * w, c.bottom() - 120, w, 52);
}

bool StoryViewer::squareMode() const {
    return cursor_.valid() && cursor_.current().visibility.mode == QLatin1String("square");
}

QRect StoryViewer::sideBox(int i) const {
    const QRect c = column();
    return QRect(c.right() - 6 - 56, c.bottom() - 90 - (3 - i) * 74, 56, 64);
}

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
        Story back = cursor_.current().id == story.id ? cursor_.current() : story;
        back.likes = std::max<qint64>(0, back.likes - 1);
        cursor_.replace(back);
        update();
        common::toast(this, common::errText(e));
    }
}

QCoro::Task<> StoryViewer::showComments() {
    QPointer<StoryViewer> self(this);
    const Story story = cursor_.current();
    if (!env_.comments) co_return;
    setHeld(true);
    QList<fenk::stories::StoryComment> list;
    QString error;
    try {
        auto job = env_.comments(story.id);
        list = co_await job;
    } catch (const std::exception& e) {
        error = common::errText(e);
    }
    if (!self) co_return;
    QMenu sheet(this);
    sheet.setObjectName(QStringLiteral("square-comments"));
    QFont title = sheet.font();
    title.setBold(true);
    QAction* head = sheet.addAction(i18n::t(QStringLiteral("square.commentsN"), {{"n", int(list.size())}}));
    head->setFont(title);
    head->setEnabled(false);
    sheet.addSeparator();
    if (!error.isEmpty()) sheet.addAction(error)->setEnabled(false);
    if (error.isEmpty() && list.isEmpty()) sheet.addAction(i18n::t(QStringLiteral("square.noComments")))->setEnabled(false);
    QHash<QAction*, fenk::stories::StoryComment> rows;
    for (const auto& c : list) {
        QString who = env_.nameOf ? env_.nameOf(c.user) : c.user;
        if (c.user == story.owner) who += QStringLiteral(" · ") + i18n::t(QStringLiteral("square.author"));
        QString line = who + QStringLiteral(": ") + c.text;
        if (c.at >= 1) line += QStringLiteral("  ·  ") + fenk::stories::storyAgo(c.at, Clock::I().nowMs());
        // Choosing a comment offers its actions.
        QAction* row = sheet.addAction(line + QStringLiteral("   ⋯"));
        row->setObjectName(QStringLiteral("comment-") + c.id);
        rows.insert(row, c);
    }
    sheet.addSeparator();
    QAction* write = sheet.addAction(i18n::t(QStringLiteral("square.commentPh")));
    QAction* chosen = sheet.exec(mapToGlobal(sideBox(1).topLeft() - QPoint(sheet.sizeHint().width(), 0)));
    if (!self) co_return;
    if (rows.contains(chosen)) {
        const auto comment = rows.value(chosen);
        static const QHash<QString, QString> labels = {{QStringLiteral("copy"), QStringLiteral("common.copy")},
                                                       {QStringLiteral("delete"), QStringLiteral("common.delete")},
                                                       {QStringLiteral("report"), QStringLiteral("square.report")}};
        QMenu actions(this);
        actions.setObjectName(QStringLiteral("comment-actions"));
        for (const QString& choice : commentChoices(env_.me, story, comment))
            actions.addAction(i18n::t(labels.value(choice)))->setData(choice);
        QAction* picked = actions.exec(QCursor::pos());
        if (!self) co_return;
        if (picked) {
            auto acting = commentAction(comment, picked->data().toString());
            const bool deleted = co_await std::move(acting);
            if (!self) co_return;
            if (deleted) {
                Story fewer = cursor_.current().id == story.id ? cursor_.current() : story;
                fewer.comments = std::max<qint64>(0, list.size() - 1);
                cursor_.replace(fewer);
            }
        }
    } else if (chosen == write && env_.addComment) {
        auto asking = common::prompt(this, i18n::t(QStringLiteral("square.comments")), 200,
                                     {.hint = i18n::t(QStringLiteral("square.commentPh"))});
        const auto text = co_await std::move(asking);
        if (!self) co_return;
        if (text && !text->isEmpty()) {
            try {
                auto job = env_.addComment(story.id, *text);
                co_await job;
                if (self) {
                    Story more = cursor_.current().id == story.id ? cursor_.current() : story;
                    more.comments = list.size() + 1;
                    cursor_.replace(more);
                }
            } catch (const std::exception& e) {
                if (self) common::toast(this, common::errText(e));
            }
        }
    } else if (error.isEmpty()) {
        Story counted = cursor_.current().id == story.id ? cursor_.current() : story;
        counted.comments = list.size();
        cursor_.replace(counted);
    }
    if (self) setHeld(false);
}

QCoro::Task<> StoryViewer::blockOwner() {
    QPointer<StoryViewer> self(this);
    const QString owner = cursor_.current().owner;
    if (mine() || !env_.squareBlock) co_return;
    setHeld(true);
    const bool sure = co_await common::confirm(this, i18n::t(QStringLiteral("square.blockTitle")),
                                               {.body = i18n::t(QStringLiteral("square.blockMsg")),
                                                .ok = i18n::t(QStringLiteral("square.block")),
                                                .danger = true});
    if (!self) co_return;
    if (!sure) co_return setHeld(false);
    try {
        auto job = env_.squareBlock(owner);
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
    if (cursor_.groups().isEmpty()) co_return close_();
    cursor_.moveTo(std::min(at, int(cursor_.groups().size()) - 1), 0);
    if (at >= cursor_.groups().size()) co_return close_();
    show_();
}

QRect StoryViewer::viewersBox() const {
    const QRect c = column();
    return QRect(c.left() + 12, c.bottom() - 52, 180, 40);
}

void StoryViewer::layoutReply() {
    const QRect c = column();
    reply_->setGeometry(c.left() + 12, c.bottom() - 62, c.width() - 24, 42);
    reply_->setVisible(cursor_.valid() && !mine() && !squareMode());
}

void StoryViewer::resizeEvent(QResizeEvent*) {
    layoutReply();
}

void StoryViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!cursor_.valid()) return;
    const QRect c = column();
    const Story& story = cursor_.current();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (failed_) {
        p.setPen(QColor(255, 255, 255, 178));
        p.drawText(c, Qt::AlignCenter, i18n::t(QStringLiteral("story.loadFailed")));
    } else if (!image_.isNull()) {
        const qreal ratio = devicePixelRatioF();
        if (preparedOf_ != imageOf_ || preparedArea_ != c || preparedRatio_ != ratio) {
            prepared_ = prepareStoryPicture(image_, story, c, ratio);
            preparedOf_ = imageOf_;
            preparedArea_ = c;
            preparedRatio_ = ratio;
        }
        paintStoryFrame(p, prepared_, story);
    } else {
        p.setPen(QColor(255, 255, 255, 178));
        p.drawText(c, Qt::AlignCenter, QStringLiteral("…"));
    }
    // Header over a soft shade.
    QLinearGradient top(0, c.top(), 0, c.top() + 110);
    top.setColorAt(0, QColor(0, 0, 0, 115));
    top.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRect(c.left(), c.top(), c.width(), 110), top);
    const auto& group = cursor_.currentGroup();
    const int n = std::max<int>(1, int(group.stories.size()));
    const double barW = (c.width() - 16 - 4.0 * n) / n;
    for (int i = 0; i < n; ++i) {
        const QRectF bar(c.left() + 8 + i * (barW + 4) + 2, c.top() + 8, barW, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 77));
        p.drawRoundedRect(bar, 2, 2);
        const double v = i < cursor_.index() ? 1 : i == cursor_.index() ? progress() : 0;
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * v, bar.height()), 2, 2);
    }
    const QRect face(c.left() + 8, c.top() + 22, 34, 34);
    const QString name = mine() ? i18n::t(QStringLiteral("story.mine"))
                                : (env_.nameOf ? env_.nameOf(group.userID) : group.userID);
    const QString realName = env_.nameOf ? env_.nameOf(group.userID) : group.userID;
    avatars_->paint(p, face, group.userID, realName, env_.faceOf ? env_.faceOf(group.userID) : QString());
    QFont f = font();
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    const QFontMetrics fm(f);
    const QString shownName = fm.elidedText(name, Qt::ElideRight, c.width() / 2);
    p.drawText(QRect(face.right() + 8, face.top(), c.width() / 2, face.height()), Qt::AlignVCenter | Qt::AlignLeft, shownName);
    QFont small = font();
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 178));
    p.drawText(QRect(face.right() + 16 + fm.horizontalAdvance(shownName), face.top(), 120, face.height()),
               Qt::AlignVCenter | Qt::AlignLeft, fenk::stories::storyAgo(story.at, Clock::I().nowMs()));
    // Close, and the own story's menu.
    const QRect x = closeBox();
    p.setPen(QPen(QColor(0, 0, 0, 20), 1));
    p.setBrush(QColor(255, 255, 255, 56));
    p.drawEllipse(QRectF(x.center().x() - 17, x.center().y() - 17, 34, 34));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(x.center() + QPointF(-6, -6), x.center() + QPointF(6, 6));
    p.drawLine(x.center() + QPointF(-6, 6), x.center() + QPointF(6, -6));
    if (mine()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const QPointF m = moreBox().center();
        for (int i = -1; i <= 1; ++i) p.drawEllipse(m + QPointF(i * 6, 0), 2, 2);
    }
    if (squareMode()) {
        // The owner's face in a white ring opens their profile.
        const QRect fb = sideBox(-1);
        const QRect faceBox(fb.center().x() - 22, fb.top() + 8, 44, 44);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(faceBox.adjusted(-2, -2, 2, 2));
        avatars_->paint(p, faceBox, group.userID, realName, env_.faceOf ? env_.faceOf(group.userID) : QString());
        QFont icon = font();
        icon.setPixelSize(28);
        QFont count = font();
        count.setPixelSize(13);
        const QString glyphs[] = {liked_.contains(story.id) ? QStringLiteral("❤️") : QStringLiteral("♡"),
                                  QStringLiteral("💬"), QStringLiteral("⋯")};
        const QString counts[] = {QString::number(story.likes), QString::number(story.comments), QString()};
        for (int i = 0; i < (mine() ? 2 : 3); ++i) {
            const QRect b = sideBox(i);
            p.setFont(icon);
            p.setPen(Qt::white);
            p.drawText(QRect(b.left(), b.top(), b.width(), 40), Qt::AlignCenter, glyphs[i]);
            p.setFont(count);
            p.drawText(QRect(b.left(), b.top() + 40, b.width(), 20), Qt::AlignCenter, counts[i]);
        }
    }
    // Bottom: who viewed an own story, else the reactions over the reply field.
    QLinearGradient bottom(0, c.bottom() - 150, 0, c.bottom());
    bottom.setColorAt(0, QColor(0, 0, 0, 0));
    bottom.setColorAt(1, QColor(0, 0, 0, 138));
    p.fillRect(QRect(c.left(), c.bottom() - 150, c.width(), 150), bottom);
    if (mine()) {
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(viewersBox(), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("\U0001F441  ") +
                       i18n::t(QStringLiteral("story.viewedBy"), {{"n", viewerCount_.value_or(0)}}));
    } else if (!squareMode()) {
        QFont e = font();
        e.setPixelSize(28);
        p.setFont(e);
        for (int i = 0; i < reactions().size(); ++i) p.drawText(reactionBox(i), Qt::AlignCenter, reactions()[i]);
    }
}

void StoryViewer::mousePressEvent(QMouseEvent* e) {
    pressAt_ = e->pos();
    pressMs_ = Clock::I().nowMs();
    holdTimer_.cancel();
    holdTimer_ = Clock::I().singleShot(kHoldMs, this, [this] { setHolding(true); });
}

void StoryViewer::mouseReleaseEvent(QMouseEvent* e) {
    holdTimer_.cancel();
    const bool wasHolding = holding_;
    if (holding_) setHolding(false);
    const QPoint at = e->pos();
    const int dy = at.y() - pressAt_.y();
    if (std::abs(dy) > 80) {
        // A drag up moves to the next user; down closes.
        if (dy < 0)
            person(1);
        else
            close_();
        return;
    }
    if (wasHolding) return;
    if (reply_->hasFocus()) {
        reply_->clearFocus();
        setFocus();
        return sync();
    }
    if (closeBox().contains(at)) return close_();
    if (mine() && moreBox().contains(at)) return more();
    if (mine() && viewersBox().contains(at)) return detach(showViewers(), "story viewers");
    if (squareMode()) {
        if (sideBox(-1).contains(at)) return detach(openOwnerProfile(), "square profile");
        if (sideBox(0).contains(at)) return detach(like(), "square like");
        if (sideBox(1).contains(at)) return detach(showComments(), "square comments");
        if (!mine() && sideBox(2).contains(at)) return detach(blockOwner(), "square block");
    }
    if (!mine() && !squareMode())
        for (int i = 0; i < reactions().size(); ++i)
            if (reactionBox(i).contains(at)) return detach(send(reactions()[i], {}), "story reaction");
    const QRect c = column();
    if (at.x() < c.left() + c.width() / 3)
        prev();
    else
        next();
}

void StoryViewer::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    if (std::abs(d.y()) > std::abs(d.x())) wheel_.add(-d.y() / 3.0);
    e->accept();
}

void StoryViewer::keyPressEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) return;
    switch (e->key()) {
    case Qt::Key_Down: return person(1);
    case Qt::Key_Up: return person(-1);
    case Qt::Key_Right: return next();
    case Qt::Key_Left: return prev();
    case Qt::Key_Escape: return close_();
    default: QWidget::keyPressEvent(e);
    }
}

bool StoryViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == reply_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        QTimer::singleShot(0, this, [this] { sync(); });
    if (watched == reply_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reply_->clearFocus();
        setFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace fenk::ui::stories
