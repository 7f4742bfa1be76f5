/*
 * Shows the posts of a channel that wait for their time and makes new ones. The page owns the
 * posts; the painted list holds just a reference to them, so after a load the page swaps the
 * contents and has the list lay out its rows again. A new post is made in an editor page pushed on
 * top, which uploads an attachment first, then hands content and time to the back end and reports
 * through a signal, on which the page loads again. The waiting steps are coroutines that check
 * whether their page still lives before touching it.
 */
#include "ui/channels/scheduled_posts_page.h"

#include "api/biz_api.h"
#include "engine/clock.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/composer/attach/attach_pickers.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/scheduled/schedule_time.h"
#include "ui/scheduled/schedule_upload.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "services/text_summary.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace fenk::ui::channel_ui {

namespace {

// rowHeight and paintRow share these: in a row 400 wide, 24 of padding, 28 of icon, a gap of 12
// and 72 for the trailing mark leave 264 for the text.
constexpr int kSpRowPad = 12, kSpIcon = 28, kSpTrail = 72;

// Goes by the last extension in any letter case, so clip.MOV is a video; the file is not opened. A
// path without an extension is none, and setAttachment then takes it as a picture unless it was
// picked as a file.
bool spIsVideoPath(const QString& path) {
    static const QStringList videos = {"mp4", "mov", "3gp", "mkv", "webm", "avi", "m4v"};
    return videos.contains(QFileInfo(path).suffix().toLower());
}

QString spSubtitleOf(const channels::ScheduledPost& p) {
    QString out = p.at ? scheduled_messages::scheduleWhenLabel(*p.at) : QString();
    return out;
}

}  // namespace

// ---- the list ----

ScheduledPostList::ScheduledPostList(const QList<channels::ScheduledPost>& posts, QWidget* parent)
    : PaintedList(parent), posts_(posts) {
    setObjectName("scheduledPostList");
}

// Must follow a change of the posts: row heights depend on title, time and status, so repainting
// without a new layout would not be enough.
void ScheduledPostList::reload() {
    relayoutRows();
    viewport()->update();
}

QString ScheduledPostList::titleOf(const channels::ScheduledPost& post) {
    // Type 101 is a plain text, listed as it is. For other types text() serves as the name, and an
    // empty one is passed on as no name at all.
    if (post.contentType == 101) return post.text();
    const QString name = post.text();
    return text_util::summarize(int(post.contentType), name.isEmpty() ? std::nullopt : std::optional(name));
}

int ScheduledPostList::rowHeight(int row, int width) const {
    const channels::ScheduledPost& p = posts_[row];
    // The floor of 60 keeps the wrap width usable in a narrow list: at width 150 the sum leaves
    // 14. paintRow must use the same formula, or the title would wrap differently from what was
    // measured here.
    const int textW = std::max(60, width - 2 * kSpRowPad - kSpIcon - 12 - kSpTrail);
    const QFontMetrics title(uiFont(15));
    // The height the wrapped title needs, capped at two lines: with a line spacing of 20, a title
    // needing 100 gets 40.
    const int titleH = std::min(title.lineSpacing() * 2,
                                title.boundingRect(QRect(0, 0, textW, 1000), Qt::TextWordWrap, titleOf(p)).height());
    // A failed post with a time adds two small lines, a post being sent without a time adds none.
    // paintRow draws its lines by the same two conditions.
    const int lines = (p.at ? 1 : 0) + (p.status == "failed" ? 1 : 0);
    return kSpRowPad + titleH + lines * QFontMetrics(uiFont(13)).height() + kSpRowPad;
}

void ScheduledPostList::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg();
    const channels::ScheduledPost& post = posts_[row];
    if (state.hovered) p.fillRect(rect, tg.fill);
    const bool failed = post.status == "failed";
    p.setFont(uiFont(18));
    p.setPen(failed ? tg.danger : tg.textMuted);
    p.drawText(QRect(rect.left() + kSpRowPad, rect.top() + kSpRowPad, kSpIcon, kSpIcon), Qt::AlignCenter,
               failed ? QStringLiteral("\u26A0") : QStringLiteral("\u23F0"));
    const int x = rect.left() + kSpRowPad + kSpIcon + 12;
    const int textW = std::max(60, rect.width() - 2 * kSpRowPad - kSpIcon - 12 - kSpTrail);
    int y = rect.top() + kSpRowPad;
    const QFontMetrics title(uiFont(15));
    const QString t = titleOf(post);
    const int titleH = std::min(title.lineSpacing() * 2,
                                title.boundingRect(QRect(0, 0, textW, 1000), Qt::TextWordWrap, t).height());
    p.setFont(uiFont(15));
    p.setPen(tg.textMain);
    // The rectangle has the capped height and drawText clips to it, so the third line of a long
    // title does not run into the time below.
    p.drawText(QRect(x, y, textW, titleH), Qt::TextWordWrap, t);
    y += titleH;
    const QFontMetrics small(uiFont(13));
    p.setFont(uiFont(13));
    if (post.at) {
        p.setPen(tg.textMuted);
        p.drawText(QRect(x, y, textW, small.height()), Qt::AlignLeft, spSubtitleOf(post));
        // Moves down only when a time was drawn, so the failure line of a post without one follows
        // its title directly, as rowHeight counted.
        y += small.height();
    }
    if (failed) {
        p.setPen(tg.danger);
        // The error can be of any length but rowHeight left one line for it, hence the eliding.
        p.drawText(QRect(x, y, textW, small.height()), Qt::AlignLeft,
                   small.elidedText(i18n::t("channels.scheduleFailedItem", {{"err", post.err}}), Qt::ElideRight, textW));
    }
    const QRect trail(rect.right() - kSpRowPad - kSpTrail, rect.top(), kSpTrail, rect.height());
    p.setPen(tg.textMuted);
    // A post being sent shows a word in place of the bin, and mouseReleaseEvent refuses its
    // deletion by the same test.
    if (post.status == "sending") {
        p.drawText(trail, Qt::AlignRight | Qt::AlignVCenter, i18n::t("channels.sending"));
    } else {
        p.setFont(uiFont(16));
        p.drawText(trail, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\U0001F5D1"));
    }
}

void ScheduledPostList::mouseReleaseEvent(QMouseEvent* event) {
    PaintedList::mouseReleaseEvent(event);
    const int row = rowAt(event->position().toPoint().y());
    // The row test comes first because rowAt may give a negative row, which must not index posts_.
    if (row < 0 || event->button() != Qt::LeftButton || posts_[row].status == "sending") return;
    const QRect r = rowRect(row);
    // The bin is painted and not a widget, so the hit goes by position: with r.right() at 399,
    // clicks from x = 347 on count, which is 12 of padding and 40 more.
    if (event->position().toPoint().x() >= r.right() - kSpRowPad - 40) emit deleteClicked(row);
}

// ---- the page ----

ScheduledPostsPage::ScheduledPostsPage(Im& im, QString groupID, QString draft, std::function<void()> onDraftUsed,
                                       QWidget* parent)
    : Page(i18n::t("channels.scheduledEntry"), "bg", parent), im_(im), groupID_(std::move(groupID)),
      draft_(std::move(draft)), onDraftUsed_(std::move(onDraftUsed)) {
    setObjectName("scheduledPostsPage");
    auto* holder = new QWidget;
    stack_ = new QStackedLayout(holder);
    spinner_ = new QLabel(QStringLiteral("• • •"));
    spinner_->setAlignment(Qt::AlignCenter);
    retry_ = new QPushButton(i18n::t("common.retry"));
    retry_->setObjectName("scheduledPosts-retry");
    retry_->setProperty("variant", "text");
    empty_ = new QLabel(i18n::t("channels.scheduleEmpty"));
    empty_->setProperty("role", "soft");
    empty_->setAlignment(Qt::AlignCenter);
    // The list refers to this very member, so a load has to assign into posts_ and not put another
    // list in its place.
    list_ = new ScheduledPostList(posts_);
    stack_->addWidget(spinner_);
    stack_->addWidget(retry_);
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    bodyLayout()->addWidget(holder, 1);
    auto* add = new QPushButton(QStringLiteral("+  ") + i18n::t("channels.schedule"));
    add->setObjectName("scheduledPosts-add");
    add->setToolTip(i18n::t("channels.schedule"));
    add->setMinimumHeight(44);
    bodyLayout()->addWidget(add);

    connect(retry_, &QPushButton::clicked, this, [this] { launch(this, _load()); });
    connect(add, &QPushButton::clicked, this, [this] { launch(this, _new()); });
    connect(list_, &ScheduledPostList::deleteClicked, this, [this](int row) {
        // The id is copied into the coroutine, so the chosen post is deleted even if a reload
        // moves the rows while the question is open.
        if (row >= 0 && row < posts_.size()) launch(this, _delete(posts_[row].id));
    });
    rebuild();
    launch(this, _load());
    // A draft handed over opens the editor at once.
    if (!draft_.isEmpty()) afterFrame(this, [this] { launch(this, _new()); });
}

// Picks the one visible state: the spinner until the first load ended, retry when a load failed
// and there is nothing to show, the empty note, or the list. loaded_ never returns to false, so
// later loads run without the spinner.
void ScheduledPostsPage::rebuild() {
    QWidget* shown = !loaded_                       ? static_cast<QWidget*>(spinner_)
                     : (failed_ && posts_.isEmpty()) ? static_cast<QWidget*>(retry_)
                     : posts_.isEmpty()              ? static_cast<QWidget*>(empty_)
                                                     : static_cast<QWidget*>(list_);
    stack_->setCurrentWidget(shown);
    list_->reload();
    emit changed();
}

QCoro::Task<> ScheduledPostsPage::_load() {
    Alive alive(this);
    try {
        auto loading = im_.biz().channelScheduled(groupID_);
        QList<channels::ScheduledPost> list = co_await std::move(loading);
        if (!alive) co_return;
        posts_ = std::move(list);
        failed_ = false;
    } catch (...) {
        if (!alive) co_return;
        failed_ = true;  // the posts shown stay
    }
    // Set after a failure too, or the spinner would stay and the retry button never appear.
    loaded_ = true;
    rebuild();
}

QCoro::Task<> ScheduledPostsPage::_new() {
    auto* editor = new ScheduleEditorPage(im_, groupID_, draft_);
    QPointer<ScheduledPostsPage> self(this);
    connect(editor, &ScheduleEditorPage::finished, this, [self](bool scheduled) {
        // The editor also reports false from its destructor when closed without a post. The draft
        // is then kept and offered again by the next new post.
        if (!self || !scheduled) return;
        if (!self->draft_.isEmpty()) {
            self->draft_.clear();  // a later new post starts blank
            if (self->onDraftUsed_) self->onDraftUsed_();
        }
        launch(self, self->_load());
    });
    chats::push(this, editor);
    co_return;
}

QCoro::Task<> ScheduledPostsPage::_delete(QString postID) {
    Alive alive(this);
    auto asking = common::confirm(this, i18n::t("channels.scheduleDeleteAsk"), {{}, i18n::t("common.delete"), true});
    // The answer is awaited before alive is read, since the page may close while the question is
    // open.
    if (!co_await std::move(asking) || !alive) co_return;
    try {
        auto deleting = im_.biz().deleteChannelScheduled(groupID_, postID);
        co_await std::move(deleting);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive) common::toast(this, err);
        co_return;
    }
    if (!alive) co_return;
    // The row is not taken out locally; it goes when the fresh list arrives.
    co_await _load();
}

// ---- the editor ----

ScheduleEditorPage::ScheduleEditorPage(Im& im, QString groupID, QString draft, QWidget* parent)
    : Page(i18n::t("channels.schedule"), "bg", parent), im_(im), groupID_(std::move(groupID)),
      when_(QDateTime::fromMSecsSinceEpoch(Clock::I().nowMs() + 3'600'000)) {
    // when_ starts 3'600'000 ms, one hour, ahead, so a time left untouched passes the check in
    // _submit until that hour is over.
    setObjectName("scheduleEditorPage");
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(10);
    // Holds the text field and both pick buttons, so rebuild hides them together once there is an
    // attachment and shows the row with its name and the clear button instead.
    textBox_ = new QWidget;
    auto* textCol = new QVBoxLayout(textBox_);
    textCol->setContentsMargins(0, 0, 0, 0);
    text_ = new QPlainTextEdit(draft);
    text_->setObjectName("scheduleText");
    text_->setPlaceholderText(i18n::t("channels.schedulePh"));
    text_->setMinimumHeight(90);
    text_->setMaximumHeight(200);
    textCol->addWidget(text_);
    auto* pickRow = new QHBoxLayout;
    auto* media = new QPushButton(QStringLiteral("\U0001F5BC  ") + i18n::t("channels.schedulePickMedia"));
    media->setObjectName("schedulePickMedia");
    media->setProperty("variant", "text");
    auto* file = new QPushButton(QStringLiteral("\U0001F4CE  ") + i18n::t("channels.schedulePickFile"));
    file->setObjectName("schedulePickFile");
    file->setProperty("variant", "text");
    pickRow->addWidget(media);
    pickRow->addWidget(file);
    pickRow->addStretch(1);
    textCol->addLayout(pickRow);
    col->addWidget(textBox_);
    attachmentBox_ = new QWidget;
    auto* attachRow = new QHBoxLayout(attachmentBox_);
    attachRow->setContentsMargins(0, 0, 0, 0);
    attachmentLabel_ = new QLabel;
    attachmentLabel_->setWordWrap(true);
    clear_ = new QPushButton(QStringLiteral("\u2715"));
    clear_->setObjectName("scheduleClear");
    clear_->setToolTip(i18n::t("common.delete"));
    clear_->setProperty("variant", "text");
    attachRow->addWidget(attachmentLabel_, 1);
    attachRow->addWidget(clear_);
    col->addWidget(attachmentBox_);
    whenButton_ = new QPushButton;
    whenButton_->setObjectName("scheduleWhen");
    whenButton_->setProperty("variant", "text");
    col->addWidget(whenButton_);
    submit_ = new QPushButton(i18n::t("channels.scheduleAction"));
    submit_->setObjectName("scheduleSubmit");
    submit_->setMinimumHeight(48);
    col->addWidget(submit_);
    col->addStretch(1);
    bodyLayout()->addWidget(body, 1);

    connect(media, &QPushButton::clicked, this, [this] { launch(this, _pickMedia()); });
    connect(file, &QPushButton::clicked, this, [this] { launch(this, _pickFile()); });
    connect(clear_, &QPushButton::clicked, this, [this] { _clear(); });
    connect(whenButton_, &QPushButton::clicked, this, [this] { launch(this, _when()); });
    connect(submit_, &QPushButton::clicked, this, [this] { launch(this, _submit()); });
    rebuild();
    text_->setFocus();
}

ScheduleEditorPage::~ScheduleEditorPage() {
    // done_ is set only after a success, which has already reported, so finished comes once either
    // way. The connections still work here, as QObject cuts them in its own destructor, which runs
    // later.
    if (!done_) emit finished(scheduled_);
}

void ScheduleEditorPage::rebuild() {
    textBox_->setVisible(kind_ == 101);
    attachmentBox_->setVisible(kind_ != 101);
    const QString icon = kind_ == 102 ? QStringLiteral("\U0001F5BC") : kind_ == 104 ? QStringLiteral("\U0001F3AC")
                                                                                   : QStringLiteral("\U0001F4C4");
    attachmentLabel_->setText(icon + QStringLiteral("  ") + name_);
    // While a post is going out, clearing, the time and submitting are locked, and a failure
    // unlocks them again.
    clear_->setEnabled(!busy_);
    whenButton_->setText(QStringLiteral("\u23F0  ") + i18n::t("channels.scheduleTime") + QStringLiteral(":  ") +
                         scheduled_messages::scheduleWhenLabel(when_) + QStringLiteral("  \u203A"));
    whenButton_->setEnabled(!busy_);
    submit_->setEnabled(!busy_);
    submit_->setText(busy_ ? QStringLiteral("• • •") : i18n::t("channels.scheduleAction"));
}

void ScheduleEditorPage::setAttachment(const QString& path, bool asFile) {
    path_ = path;
    name_ = QFileInfo(path).fileName();
    // A file stays 105 whatever its extension, so clip.mp4 picked as a file is not sent as a
    // video. Otherwise a video extension gives 104 and the rest 102.
    kind_ = asFile ? 105 : spIsVideoPath(path) ? 104 : 102;
    rebuild();
}

void ScheduleEditorPage::setWhen(QDateTime when) {
    when_ = std::move(when);
    rebuild();
}

QCoro::Task<> ScheduleEditorPage::_pickMedia() {
    // The picker is a replaceable function that may be unset; the button does nothing then.
    if (!attachPickers().pickMedia) co_return;
    Alive alive(this);
    auto picking = attachPickers().pickMedia(this, 1);
    const QStringList paths = co_await std::move(picking);
    if (!alive || paths.isEmpty()) co_return;
    setAttachment(paths.front(), false);
}

QCoro::Task<> ScheduleEditorPage::_pickFile() {
    if (!attachPickers().pickFiles) co_return;
    Alive alive(this);
    auto picking = attachPickers().pickFiles(this);
    const QStringList paths = co_await std::move(picking);
    if (!alive || paths.isEmpty() || paths.front().isEmpty()) co_return;
    setAttachment(paths.front(), true);
}

void ScheduleEditorPage::_clear() {
    path_.clear();
    name_.clear();
    kind_ = 101;  // the text typed before comes back
    rebuild();
}

QCoro::Task<> ScheduleEditorPage::_when() {
    Alive alive(this);
    auto picking = scheduled_messages::pickScheduleTime()(this, when_);
    const std::optional<QDateTime> picked = co_await std::move(picking);
    if (alive && picked) setWhen(*picked);
}

QCoro::Task<> ScheduleEditorPage::_submit() {
    const QString text = text_->toPlainText().trimmed();
    if (kind_ == 101 && text.isEmpty()) {
        common::toast(this, i18n::t("channels.schedulePh"));
        co_return;
    }
    // Checked on submitting because a time that was fine when chosen may have passed while the
    // editor stood open. A time equal to now is refused too.
    if (when_.toMSecsSinceEpoch() <= Clock::I().nowMs()) {
        common::toast(this, i18n::t("channels.scheduleFuture"));
        co_return;
    }
    // Nothing is awaited between this test and setting busy_, so a second click cannot start a
    // second upload.
    if (busy_) co_return;
    Alive alive(this);
    busy_ = true;
    rebuild();
    // Copied now: the page may close during the upload, and the post still goes.
    Im& im = im_;
    const QString groupID = groupID_, path = path_, name = name_;
    const int kind = kind_;
    const QDateTime when = when_;
    try {
        Json content;
        const auto upload = scheduled::schedule_upload::coreUpload(im);
        if (kind == 102) {
            auto uploading = scheduled::schedule_upload::uploadImageContent(upload, path);
            content = co_await std::move(uploading);
        } else if (kind == 104) {
            auto uploading = scheduled::schedule_upload::uploadVideoContent(upload, path);
            const std::optional<Json> video = co_await std::move(uploading);
            // Thrown so that an unreadable video ends like a failed upload: a toast, and the
            // editor can be used again.
            if (!video) throw std::runtime_error(i18n::t("app.chat.chatPage.videoUnreadable").toStdString());
            content = *video;
        } else if (kind == 105) {
            auto uploading = scheduled::schedule_upload::uploadFileContent(upload, path, name);
            content = co_await std::move(uploading);
        } else {
            content = Json{{"content", text.toStdString()}};
        }
        const QString push = kind == 101 ? text : text_util::summarize(kind, name.isEmpty() ? std::nullopt : std::optional(name));
        auto adding = im.biz().addChannelScheduled(groupID, when, content, kind, push);
        co_await std::move(adding);
        if (!alive) co_return;
        scheduled_ = true;
        // Set before the signal and the pop, as the destructor would otherwise report a second
        // time. busy_ stays true, so the closing page takes no further submit.
        done_ = true;
        emit finished(true);
        if (navigator()) navigator()->maybePop();
        co_return;
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive) common::toast(this, err);
    }
    // Only a failure gets this far; the text, attachment and time are kept for another try.
    if (!alive) co_return;
    busy_ = false;
    rebuild();
}

}  // namespace fenk::ui::channel_ui
