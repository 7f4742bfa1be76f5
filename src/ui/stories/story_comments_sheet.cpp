/*
 * Shows a story's comments in a modal sheet and lets the user add, copy, delete or report them.
 * The constructor starts load(); load(), send() and act() change comments_ and then call
 * refresh(), which updates the labels and has the list measure itself again. The list borrows
 * pointers to the sheet's comments_ and env_, and reports a row through onActions, which leads to
 * actions() and then act(). Server work goes through awaited CommentsEnv callbacks, so code after
 * an await checks a QPointer before touching the sheet. finish() closes the modal and passes
 * count() back to the caller awaiting showStoryComments().
 */
#include "ui/stories/story_comments_sheet.h"

#include "engine/clock.h"
#include "services/i18n.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/comment_input_bar.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace fenk::ui::stories {
namespace {

// measure(), paintEvent() and moreBox() share these pixel sizes. The literal gap of 10 between
// avatar and text is repeated in measure() and paintEvent() and has to stay equal in both.
constexpr int kCommentAvatar = 36, kCommentPadX = 16, kCommentPadY = 10, kCommentMore = 32;
constexpr int kCommentLongPressMs = 500;

QFont commentNameFont() {
    return uiFont(13, 600);
}
QFont commentTextFont() {
    return uiFont(14);
}
QFont commentSmallFont() {
    return uiFont(12);
}

}  // namespace

// The story's owner gets copy, delete and report on someone else's comment, but only copy and
// delete on their own; another reader gets copy and report. An empty me never earns delete, since
// it could otherwise equal an empty user or owner.
QStringList commentChoices(const QString& me, const Story& story, const StoryComment& comment) {
    QStringList out{QStringLiteral("copy")};
    if (!me.isEmpty() && (me == comment.user || me == story.owner)) out << QStringLiteral("delete");
    if (commentReportTarget(story, comment, me)) out << QStringLiteral("report");
    return out;
}

// With an empty me the own-comment test is skipped and a target is returned. The targetID joins
// both ids, so comment c7 of story s3 becomes "s3/c7".
std::optional<Json> commentReportTarget(const Story& story, const StoryComment& comment, const QString& me) {
    if (!me.isEmpty() && comment.user == me) return std::nullopt;
    return Json{{"type", "story_comment"},
                {"targetID", (story.id + QLatin1Char('/') + comment.id).toStdString()},
                {"senderID", comment.user.toStdString()},
                {"summary", comment.text.toStdString()}};
}

StoryCommentList::StoryCommentList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("square-comment-list"));
    avatars_ = std::make_unique<ui::AvatarPainter>([this] { update(); });
}

// Defined here because unique_ptr needs the complete AvatarPainter type to delete it, and the
// header only forward-declares that class.
StoryCommentList::~StoryCommentList() = default;

// Both pointers are borrowed, so their objects must stay alive while the list uses them. Row
// positions are cached, which is why the sheet calls this again after changing its comments.
void StoryCommentList::set(const QList<StoryComment>* comments, QString owner, const CommentsEnv* env) {
    comments_ = comments;
    owner_ = std::move(owner);
    env_ = env;
    measure();
    update();
}

// Builds tops_ with one entry more than there are rows; the extra one is the total content height.
// Rows of 56 and 74 px give 0, 56, 130, and no comments give a single 0.
void StoryCommentList::measure() {
    tops_.clear();
    int y = 0;
    // Must equal the text width in paintEvent(), or the text wraps differently from the height
    // reserved for it. At a width of 560 it is 560 - 32 - 36 - 10 - 32 = 450.
    const int textWidth = std::max(40, width() - kCommentPadX * 2 - kCommentAvatar - 10 - kCommentMore);
    const QFontMetrics tm(commentTextFont()), nm(commentNameFont()), sm(commentSmallFont());
    for (const StoryComment& c : comments_ ? *comments_ : QList<StoryComment>{}) {
        tops_ << y;
        const int text = tm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, c.text).height();
        const int h = kCommentPadY + nm.height() + 2 + text + (c.at >= 1 ? 2 + sm.height() : 0) + kCommentPadY;
        // A short comment still gets 36 + 20 = 56 px, so its avatar fits with the padding.
        y += std::max(h, kCommentAvatar + 2 * kCommentPadY);
    }
    tops_ << y;
    // Pulls the scroll position back into range when rows vanish or the widget grows; content
    // shorter than the widget forces it to 0.
    scroll_ = std::clamp(scroll_, 0, std::max(0, y - height()));
}

// Measures first so that a row just added counts. With 900 px of content in a 400 px list the
// scroll position becomes 500.
void StoryCommentList::scrollToEnd() {
    measure();
    scroll_ = std::max(0, tops_.value(tops_.size() - 1) - height());
    update();
}

// Looks for the half-open span that holds the point. With tops_ 0, 56, 130 and a scroll of 20, y =
// 40 is content position 60 and gives row 1.
int StoryCommentList::rowAt(int y) const {
    const int at = y + scroll_;
    for (int i = 0; i + 1 < tops_.size(); ++i)
        if (at >= tops_[i] && at < tops_[i + 1]) return i;
    return -1;
}

// The box follows the scroll position, so painting and hit testing can both use it. In a list 560
// px wide it starts at x = 520, 8 px right of the text column.
QRect StoryCommentList::moreBox(int row) const {
    if (row < 0 || row + 1 >= tops_.size()) return {};
    return QRect(width() - kCommentPadX - kCommentMore + 8, tops_[row] - scroll_ + kCommentPadY - 4, kCommentMore, kCommentMore);
}

void StoryCommentList::paintEvent(QPaintEvent*) {
    if (!comments_ || !env_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tg& tg = TgX::tg(this);
    const QFontMetrics nm(commentNameFont()), tm(commentTextFont()), sm(commentSmallFont());
    const int textLeft = kCommentPadX + kCommentAvatar + 10;
    const int textWidth = std::max(40, width() - textLeft - kCommentPadX - kCommentMore);
    const qint64 now = Clock::I().nowMs();
    // Bounded by both lists, so a comment that has not been measured is left out instead of
    // reading past tops_.
    for (int i = 0; i < comments_->size() && i + 1 < tops_.size(); ++i) {
        const int top = tops_[i] - scroll_;
        if (top > height() || tops_[i + 1] - scroll_ < 0) continue;
        const StoryComment& c = (*comments_)[i];
        const QString name = env_->nameOf ? env_->nameOf(c.user) : c.user;
        avatars_->paint(p, QRect(kCommentPadX, top + kCommentPadY, kCommentAvatar, kCommentAvatar), c.user, name,
                        env_->faceOf ? env_->faceOf(c.user) : QString());
        int y = top + kCommentPadY;
        p.setFont(commentNameFont());
        p.setPen(tg.textSoft);
        int nameWidth = textWidth;
        const bool author = !owner_.isEmpty() && c.user == owner_;
        const QString badge = author ? i18n::t(QStringLiteral("square.author")) : QString();
        const int badgeWidth = author ? sm.horizontalAdvance(badge) + 10 : 0;
        // The badge stays whole and the name gives way: a 50 px badge in a 450 px column leaves
        // 394 px for the elided name.
        if (author) nameWidth -= badgeWidth + 6;
        const QString shown = nm.elidedText(name, Qt::ElideRight, nameWidth);
        p.drawText(QRect(textLeft, y, nameWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (author) {
            const QRectF pill(textLeft + nm.horizontalAdvance(shown) + 6, y + 1, badgeWidth, nm.height() - 2);
            QColor fill = tg.accent;
            fill.setAlphaF(0.15);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(pill, 4, 4);
            p.setFont(commentSmallFont());
            p.setPen(tg.accent);
            p.drawText(pill, Qt::AlignCenter, badge);
        }
        y += nm.height() + 2;
        p.setFont(commentTextFont());
        p.setPen(tg.textMain);
        const QRect text = tm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, c.text);
        p.drawText(QRect(textLeft, y, textWidth, text.height()), Qt::TextWordWrap, c.text);
        y += text.height() + 2;
        if (c.at >= 1) {
            p.setFont(commentSmallFont());
            p.setPen(tg.textMuted);
            p.drawText(QRect(textLeft, y, textWidth, sm.height()), Qt::AlignLeft,
                       fenk::stories::storyAgo(c.at, now));
        }
        // The more button: three dots.
        const QPointF m = QRectF(moreBox(i)).center();
        p.setPen(Qt::NoPen);
        p.setBrush(tg.textMuted);
        for (int d = -1; d <= 1; ++d) p.drawEllipse(m + QPointF(d * 5, 0), 1.6, 1.6);
    }
}

void StoryCommentList::mousePressEvent(QMouseEvent* e) {
    pressAt_ = e->pos();
    pressMs_ = Clock::I().nowMs();
}

void StoryCommentList::mouseReleaseEvent(QMouseEvent* e) {
    const int row = rowAt(e->pos().y());
    if (row < 0 || !onActions) return;
    // A long press is recognised only on release, after at least 500 ms and less than 10 px of
    // movement, across plus down. Moving 6 px across and 5 px down makes 11 and does not count.
    const bool longPress = Clock::I().nowMs() - pressMs_ >= kCommentLongPressMs &&
                           (e->pos() - pressAt_).manhattanLength() < 10;
    if (e->button() == Qt::RightButton || longPress || moreBox(row).contains(e->pos())) onActions(row);
}

void StoryCommentList::wheelEvent(QWheelEvent* e) {
    const int total = tops_.value(tops_.size() - 1);
    const QPoint pixels = e->pixelDelta();
    // Pixel deltas are used as they are; otherwise the wheel angle is halved, so a usual notch of
    // 120 scrolls 60 px. A positive delta moves towards the top, hence the subtraction below.
    const int delta = !pixels.isNull() ? pixels.y() : e->angleDelta().y() / 2;
    scroll_ = std::clamp(scroll_ - delta, 0, std::max(0, total - height()));
    update();
    e->accept();
}

void StoryCommentList::resizeEvent(QResizeEvent*) {
    measure();
}

StoryCommentsSheet::StoryCommentsSheet(CommentsEnv env, Story story, QWidget* parent)
    : QWidget(parent), env_(std::move(env)), story_(std::move(story)) {
    setObjectName(QStringLiteral("square-comments"));
    setFocusPolicy(Qt::StrongFocus);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* head = new QWidget(this);
    head->setFixedHeight(50);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(16, 0, 8, 0);
    title_ = new QLabel(head);
    title_->setFont(uiFont(15, 600));
    headRow->addWidget(title_, 1);
    auto* close = new QToolButton(head);
    close->setObjectName(QStringLiteral("square-comments-close"));
    close->setToolTip(i18n::t(QStringLiteral("common.close")));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setFixedSize(36, 36);
    connect(close, &QToolButton::clicked, this, [this] { finish(); });
    headRow->addWidget(close);
    col->addWidget(head);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("square-comments-empty"));
    state_->setAlignment(Qt::AlignCenter);
    state_->setWordWrap(true);
    col->addWidget(state_, 1);
    list_ = new StoryCommentList(this);
    list_->set(&comments_, story_.owner, &env_);
    list_->onActions = [this](int row) {
        // The row is checked against the current list, and actions() takes its comment by value,
        // so later changes to the list do not alter the one being acted on.
        if (row >= 0 && row < comments_.size()) detach(actions(comments_[row]), "story comment actions");
    };
    col->addWidget(list_, 1);
    ui::CommentInputBar::Options bar;
    bar.hint = i18n::t(QStringLiteral("square.commentPh"));
    bar.maxLength = kMaxChars;
    bar.fieldKey = QStringLiteral("square-comment-input");
    bar.sendKey = QStringLiteral("square-comment-send");
    bar.userId = env_.me;
    bar.userName = env_.nameOf ? env_.nameOf(env_.me) : QString();
    if (env_.faceOf) bar.userFace = env_.faceOf(env_.me);
    bar.onSend = [this] { detach(send(), "story comment"); };
    input_ = new ui::CommentInputBar(bar, this);
    col->addWidget(input_);
    refresh();
    // Started last because load() can finish without suspending, for instance when env_.load is
    // not set, and then calls refresh() on the widgets built above.
    detach(load(), "story comments");
}

StoryCommentsSheet::~StoryCommentsSheet() = default;

std::optional<int> StoryCommentsSheet::count() const {
    // No value differs from zero: a loaded story without comments answers 0. A successful send
    // after a failed load clears failed_, so the count then covers what was sent.
    if (!loaded_ || failed_) return std::nullopt;
    return int(comments_.size());
}

void StoryCommentsSheet::refresh() {
    title_->setText(i18n::t(QStringLiteral("square.commentsN"), {{"n", int(comments_.size())}}));
    const Tg& tg = TgX::tg(this);
    QPalette pal = state_->palette();
    pal.setColor(QPalette::WindowText, tg.textMuted);
    state_->setPalette(pal);
    const bool rows = !comments_.isEmpty();
    // The list and the state label share one place in the layout, so exactly one is shown. A
    // comment sent before loading ends already brings up the list.
    list_->setVisible(rows);
    state_->setVisible(!rows);
    if (!loaded_)
        state_->setText(QStringLiteral("…"));
    else if (failed_)
        state_->setText(error_);
    else
        state_->setText(QStringLiteral("💬\n") + i18n::t(QStringLiteral("square.noComments")));
    list_->set(&comments_, story_.owner, &env_);
    emit changed();
}

QCoro::Task<> StoryCommentsSheet::load() {
    QPointer<StoryCommentsSheet> self(this);
    QList<StoryComment> got;
    QString error;
    try {
        if (!env_.load) throw std::runtime_error("comments cannot be loaded");
        auto job = env_.load(story_.id);
        got = co_await job;
    } catch (const std::exception& e) {
        error = common::errText(e);
    }
    // The sheet may have been destroyed during the request, so no member may be touched before
    // this check.
    if (!self) co_return;
    if (error.isEmpty()) {
        QStringList users;
        for (const auto& c : got) users << c.user;
        if (env_.ensurePeople) env_.ensurePeople(users);
        // A comment sent before the list arrived stays after it.
        for (const auto& c : comments_)
            if (!std::any_of(got.begin(), got.end(), [&](const StoryComment& g) { return g.id == c.id; })) got << c;
        // If the server gave a, b and the sheet already held b, c, the result is a, b, c.
        comments_ = std::move(got);
    } else {
        failed_ = true;
        error_ = error;
    }
    // Set after a failure too, so that refresh() shows the error instead of the waiting dots;
    // failed_ tells the two outcomes apart.
    loaded_ = true;
    refresh();
}

QCoro::Task<> StoryCommentsSheet::send() {
    const QString text = input_->text().trimmed();
    // A second send is dropped while one is running, as is text that is blank after trimming.
    if (text.isEmpty() || sending_ || !env_.add) co_return;
    QPointer<StoryCommentsSheet> self(this);
    sending_ = true;
    input_->setSending(true);
    try {
        auto job = env_.add(story_.id, text.left(kMaxChars));
        const StoryComment made = co_await job;
        if (self) {
            if (env_.ensurePeople) env_.ensurePeople({made.user});
            // Cleared only after the server accepted the comment, so a failed send leaves the text
            // in the field for another try.
            input_->field()->clear();
            // After a failed load the list is just what was sent here.
            if (failed_) {
                failed_ = false;
                comments_.clear();
            }
            comments_ << made;
            refresh();
            list_->scrollToEnd();
        }
    } catch (const std::exception& e) {
        if (self) common::toast(this, common::errText(e));
    }
    if (!self) co_return;
    sending_ = false;
    input_->setSending(false);
}

QCoro::Task<bool> StoryCommentsSheet::act(StoryComment comment, QString action) {
    QPointer<StoryCommentsSheet> self(this);
    // Checks the permission again, because act() is public and can be called without going through
    // actions().
    if (!commentChoices(env_.me, story_, comment).contains(action)) co_return false;
    if (action == QLatin1String("copy")) {
        QApplication::clipboard()->setText(comment.text);
        common::toast(this, i18n::t(QStringLiteral("common.copied")));
        co_return false;
    }
    try {
        if (action == QLatin1String("report")) {
            if (env_.report) {
                // The dereference relies on the check above: "report" is among the choices only
                // when commentReportTarget() returns a value.
                auto job = env_.report(this, *commentReportTarget(story_, comment, env_.me));
                co_await job;
            }
            co_return false;
        }
        bool sure = false;
        if (env_.confirmDelete) {
            auto asking = env_.confirmDelete(this);
            sure = co_await std::move(asking);
        } else {
            auto asking = common::confirm(this, i18n::t(QStringLiteral("square.deleteComment")),
                                          {.ok = i18n::t(QStringLiteral("common.delete")), .danger = true});
            sure = co_await std::move(asking);
        }
        // self has to be tested first, since env_ belongs to the sheet and the dialog may have
        // outlived it.
        if (!self || !sure || !env_.remove) co_return false;
        auto job = env_.remove(story_.id, comment.id);
        co_await job;
    } catch (const std::exception& e) {
        if (self) common::toast(this, common::errText(e));
        co_return false;
    }
    // The server has already deleted the comment, so the answer is true even when there is no
    // sheet left to update.
    if (!self) co_return true;
    // Removes by id, not by row, because the list may have changed while the dialog and the
    // request were pending.
    comments_.removeIf([&](const StoryComment& c) { return c.id == comment.id; });
    refresh();
    co_return true;
}

QCoro::Task<> StoryCommentsSheet::actions(StoryComment comment) {
    QPointer<StoryCommentsSheet> self(this);
    const QStringList choices = commentChoices(env_.me, story_, comment);
    std::optional<QString> picked;
    if (env_.choose) {
        auto asking = env_.choose(this, choices);
        picked = co_await std::move(asking);
    }
    // Without a choose callback, or when the chooser gives no answer, nothing happens.
    if (!self || !picked) co_return;
    auto acting = act(comment, *picked);
    co_await std::move(acting);
}

void StoryCommentsSheet::finish() {
    const auto n = count();
    // The any holds an int to match showSheet<int>() in showStoryComments(); an empty one stands
    // for no count.
    ui::closeModal(this, n ? std::any(*n) : std::any{});
}

void StoryCommentsSheet::keyPressEvent(QKeyEvent* e) {
    // Dismissing answers the count, as the close button does.
    if (e->key() == Qt::Key_Escape) return finish();
    QWidget::keyPressEvent(e);
}

void StoryCommentsSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), TgX::tg(this).bg);
}

QCoro::Task<std::optional<int>> showStoryComments(QWidget* context, CommentsEnv env, Story story) {
    auto* sheet = new StoryCommentsSheet(std::move(env), std::move(story));
    const QWidget* window = context ? context->window() : nullptr;
    // Takes 70% of the window height but at least 320 px: a 1000 px window gives 700 and a 400 px
    // one gives 320. Without a window, 800 is assumed, which gives 560.
    sheet->setFixedHeight(std::max(320, int((window ? window->height() : 800) * 0.7)));
    ui::ModalOptions options;
    options.dismissible = false;
    options.maxWidth = 560;
    auto showing = ui::showSheet<int>(context, sheet, options);
    // The sheet needs keyboard focus for its keyPressEvent() to receive Escape.
    sheet->setFocus();
    std::optional<int> n = co_await std::move(showing);
    co_return n;
}

}  // namespace fenk::ui::stories

#include "moc_story_comments_sheet.cpp"
