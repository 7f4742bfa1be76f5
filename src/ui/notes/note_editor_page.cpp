/*
 * Runs the page for one note, from loading or creating it to holding back the close until its
 * edits are sent. An existing note goes through load(), showNote() and startLive(); a new one
 * stays local until its first change, when create() stores it and then starts the live session.
 * After that, local edits go to live_ and remote ones to the editor, and both also shift the
 * positions held by uploads, file reads and comments. Title and tags travel separately through
 * dirty flags and flushMeta(). Coroutines check a QPointer after waiting, since the page may have
 * been destroyed, and refresh() redraws the widgets from the current state.
 */
#include "ui/notes/note_editor_page.h"

#include "api/errors.h"
#include "desktop/open_outside.h"
#include "engine/clock.h"
#include "engine/app_lifecycle.h"
#include "notes/comments/note_comments_model.h"
#include "notes/delta/delta_algebra.h"
#include "notes/delta/note_document.h"
#include "notes/live/biz_live_transport.h"
#include "notes/live/collab.h"
#include "notes/live/live_requests.h"
#include "notes/live/note_live.h"
#include "services/i18n.h"
#include "ui/composer/emoji/emoji_face.h"
#include "ui/kit/menu.h"
#include "ui/kit/navigator.h"
#include "ui/notes/comments/note_comments_panel.h"
#include "ui/notes/editor/note_markdown.h"
#include "ui/notes/editor/note_text_edit.h"
#include "ui/notes/media/note_image_strip.h"
#include "ui/notes/media/note_media_input.h"
#include "media/media_rules.h"
#include "notes/media/note_picture.h"
#include "ui/media/media_viewers.h"
#include "ui/notebook/notes_list_rules.h"
#include "ui/notes/note_toolbar.h"
#include "ui/notes/presence_avatars.h"
#include "ui/notes/tags/note_tags.h"
#include "ui/widgets/common.h"
#include "util/detach.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace fenk::ui::notes {

namespace {

using fenk::notes::Delta;
using fenk::notes::LiveStatus;
using fenk::notes::NoteLive;
namespace live_requests = fenk::notes::live_requests;

// Pause after the last title or tag change before it is sent.
constexpr qint64 kMetaDelayMs = 500;
// Longest time leave() waits for the server to accept edits before the page closes.
constexpr qint64 kLeaveWaitMs = 3000;
constexpr qint64 kBackgroundSendMs = 120'000;
constexpr qint64 kUploadWaitMs = 10'000;

// Both slots must be empty: once the outstanding operation is accepted, what was typed since may
// still sit in the buffer.
bool unaccepted(const NoteLive& live) { return live.ot().outstanding || live.ot().buffer; }

// A session whose page has gone but whose edits the server has not yet
// taken keeps sending them, until they are accepted, the note is gone, or
// two minutes have passed.
int& senderCount() {
    static int count = 0;
    return count;
}

// Owns the session and itself: nothing keeps a pointer to it, and it ends through deleteLater()
// from its own timer check.
class BackgroundSender : public QObject {
public:
    ~BackgroundSender() override { finish(); }
    explicit BackgroundSender(std::unique_ptr<NoteLive> live) : live_(std::move(live)) {
        ++senderCount();
        // The unique_ptr is the owner, so a QObject parent must not be left to delete the session
        // a second time.
        live_->setParent(nullptr);
        const qint64 started = Clock::I().nowMs();
        check_ = Clock::I().periodic(250, this, [this, started] {
            if (unaccepted(*live_) && live_->status() != LiveStatus::gone &&
                Clock::I().nowMs() - started < kBackgroundSendMs)
                return;
            finish();
            deleteLater();
        });
    }

private:
    // Counted off when it stops sending, not when the deferred delete comes:
    // that waits for the event loop the check was called from to return.
    void finish() {
        // Reached from the timer check and again from the destructor; without the flag the sender
        // would be counted off twice.
        if (finished_) return;
        finished_ = true;
        check_.cancel();
        live_->dispose();
        --senderCount();
    }
    std::unique_ptr<NoteLive> live_;
    TimerHandle check_;
    bool finished_ = false;
};

void keepSending(std::unique_ptr<NoteLive> live) { new BackgroundSender(std::move(live)); }

// The pointer must hold an exception, as rethrowing a null one is undefined. 404 and 403 are
// treated alike: to this user the note can't be reached.
bool isGone(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const api::BizException& b) {
        return b.status == 404 || b.status == 403;
    } catch (...) {
    }
    return false;
}

QString firstError(std::exception_ptr e, const QString& shareId) {
    try {
        std::rethrow_exception(e);
    } catch (const api::BizException& b) {
        if (b.status == 404 || b.status == 403) return i18n::t("noteShare.noRight");
        Q_UNUSED(shareId);
    } catch (...) {
    }
    return common::errText(e);
}

}  // namespace

// The type is judged by the path of the URL alone, so a query after the file name, as in
// clip.mp4?x=1, does not hide the extension.
std::optional<QString> noteVideoLink(const QString& url) {
    const auto safe = fenk::media::safeMediaUrl(url);
    if (!safe) return std::nullopt;
    if (!fenk::notes::media::videoMimeOfPath(QUrl(*safe).path())) return std::nullopt;
    return safe;
}

void openNoteLink(const QWidget* context, const QString& url) {
    if (const auto video = noteVideoLink(url)) {
        media_pages::openVideo(context, *video);
        return;
    }
    outside::openWebLink(url);
}

int NoteEditorPage::backgroundSenders() { return senderCount(); }

// One hook shared by all pages of the process. Its functions may be unset, so they are tested
// before use, and again after a wait.
NoteEditorPage::NotebookHook& NoteEditorPage::notebookHook() {
    static NotebookHook hook;
    return hook;
}

std::function<NoteEditorEnv()>& NoteEditorPage::envHook() {
    static std::function<NoteEditorEnv()> hook;
    return hook;
}

// The fallbacks in env_ come first because the body and the presence row copy nameOf. The body
// must exist before the last branch, which fills the editor: a new note gets an empty document or
// a journal draft, an existing one is loaded.
NoteEditorPage::NoteEditorPage(NoteEditorEnv env, QString id, QString folder, QString shareId, QString focusCommentId,
                               QWidget* parent)
    : Page(i18n::t("notes.editorTitle"), "bg", parent),
      env_(std::move(env)),
      cid_(fenk::notes::newEditorCid()),
      noteId_(std::move(id)),
      folder_(std::move(folder)),
      shareId_(std::move(shareId)),
      focusComment_(std::move(focusCommentId)) {
    setObjectName("note-editor");
    if (!env_.nameOf) env_.nameOf = [](const QString& id) { return id; };
    if (!env_.ensurePeople) env_.ensurePeople = [](const QStringList&) {};
    if (!env_.transport) {
        api::BizApi* biz = env_.biz;
        // The factory captures the API pointer instead of the page, so calling it does not depend
        // on the page; the API object has to outlive it.
        env_.transport = [biz] { return std::make_shared<fenk::notes::BizLiveTransport>(*biz); };
    }
    presence_ = new PresenceAvatars(this);
    presence_->setObjectName("note-presence");
    presence_->setNameOf(env_.nameOf);
    addBarAction(presence_);
    status_ = new QLabel(this);
    status_->setObjectName("note-status");
    addBarAction(status_);
    commentsButton_ = new QToolButton(this);
    commentsButton_->setObjectName("note-comments");
    commentsButton_->setToolTip(i18n::t("noteCollab.comments"));
    commentsButton_->setAutoRaise(true);
    commentsButton_->hide();
    connect(commentsButton_, &QToolButton::clicked, this, [this] {
        const auto sel = editor_->selectionRange();
        openComments(sel && sel->length > 0);
    });
    addBarAction(commentsButton_);
    accessButton_ = new QToolButton(this);
    accessButton_->setObjectName("note-access");
    accessButton_->setToolTip(i18n::t("noteShare.share"));
    accessButton_->setAutoRaise(true);
    accessButton_->hide();
    connect(accessButton_, &QToolButton::clicked, this, [this] {
        auto& hook = notebookHook();
        if (noteId_.isEmpty() || !hook.accessPage) return;
        // The page is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension.
        fenk::detach([](QPointer<NoteEditorPage> self) -> QCoro::Task<> {
            // Pending title and tags go out before the access page opens.
            co_await self->flushMeta();
            if (!self || !notebookHook().accessPage) co_return;
            QWidget* page = notebookHook().accessPage(self);
            auto* nav = page ? self->navigator() : nullptr;
            if (!nav) {
                // Without a navigator nobody takes the new page over, so it is deleted here;
                // deleting null does nothing.
                delete page;
                co_return;
            }
            auto saving = nav->pushFor<fenk::notes::NoteAccess>(page);
            const auto saved = co_await std::move(saving);
            if (self && saved) self->setAccess(*saved);
        }(QPointer<NoteEditorPage>(this)), "note access");
    });
    addBarAction(accessButton_);
    moreButton_ = new QToolButton(this);
    moreButton_->setObjectName("note-more");
    moreButton_->setText(QStringLiteral("⋯"));
    moreButton_->setAutoRaise(true);
    moreButton_->hide();
    auto* more = new QMenu(moreButton_);
    more->setObjectName(QStringLiteral("note-more-menu"));
    // Filled first, then placed by its real size: a button's own drop-down
    // is placed by the size the menu had before it was filled, and the
    // button sits at the window's right edge.
    connect(moreButton_, &QToolButton::clicked, this, [this, more] {
        more->clear();
        if (notebookHook().fillMenu) notebookHook().fillMenu(this, more);
        if (!more->isEmpty()) more->popup(ui::dropDownAt(moreButton_, more->sizeHint()));
    });
    addBarAction(moreButton_);
    buildBody();
    connect(&AppLifecycle::I(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState s) {
        if (s == AppLifecycleState::Paused) setAppActive(false);
        else if (s == AppLifecycleState::Resumed) setAppActive(true);
    });
    if (noteId_.isEmpty()) {
        editor_->setContent(fenk::notes::emptyDocument());
        editor_->setFocus();
        // A key for the journal entry of this unsaved note; restoreNewNote() replaces it with the
        // draft's own key when it finds one.
        newKey_ = QStringLiteral("new-") + cid_;
        restoreNewNote();
        refresh();
    } else {
        fenk::detach(load(), "note editor load");
    }
}

NoteEditorPage::~NoteEditorPage() {
    // Stops flushMeta() from refreshing widgets during destruction.
    closing_ = true;
    metaTimer_.cancel();
    // The coroutine runs at once up to its first wait. Unless an earlier save is still in flight,
    // the title and tags are therefore copied and the request started while the fields exist; on
    // resuming, it finds the page gone and stops.
    if (titleDirty_ || tagsDirty_) fenk::detach(flushMeta(), "note meta on close");
    if (live_) {
        if (unaccepted(*live_) && live_->status() != LiveStatus::gone) {
            // The editor has stopped: others lose its caret while its edits still go out.
            live_->select(std::nullopt);
            // The session moves to a sender that outlives the page. This is why the session's
            // callbacks hold a QPointer rather than a plain pointer to the page.
            keepSending(std::move(live_));
        }
        else live_->dispose();
    }
}

void NoteEditorPage::buildBody() {
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    auto* rowHost = new QWidget(body());
    auto* row = new QHBoxLayout(rowHost);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    bodyLayout()->addWidget(rowHost, 1);
    column_ = new QWidget(rowHost);
    row->addWidget(column_, 1);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    error_ = new QLabel(column_);
    error_->setObjectName("note-error");
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setContentsMargins(24, 24, 24, 24);
    error_->hide();
    column->addWidget(error_);
    // Created before the toolbar, which needs it, though it is added to the layout further down.
    editor_ = new NoteTextEdit(column_);
    toolbar_ = new NoteToolbar(editor_, column_);
    toolbar_->setObjectName("note-toolbar");
    column->addWidget(toolbar_);
    title_ = new QLineEdit(column_);
    title_->setObjectName("note-title");
    title_->setMaxLength(200);
    title_->setFrame(false);
    QFont tf = title_->font();
    tf.setPixelSize(22);
    tf.setWeight(QFont::DemiBold);
    title_->setFont(tf);
    title_->setTextMargins(12, 8, 12, 0);
    column->addWidget(title_);
    meta_ = new QLabel(column_);
    meta_->setObjectName("note-meta");
    meta_->setContentsMargins(16, 2, 16, 4);
    meta_->setProperty("role", "muted");
    column->addWidget(meta_);
    tagsRow_ = new NoteTagsRow(column_);
    column->addWidget(tagsRow_);
    connect(tagsRow_, &NoteTagsRow::addRequested, this, [this] { fenk::detach(addTag(), "note tag"); });
    connect(tagsRow_, &NoteTagsRow::removeRequested, this, &NoteEditorPage::removeTag);
    auto* rule = new QFrame(column_);
    rule->setFrameShape(QFrame::HLine);
    rule->setProperty("role", "divider");
    column->addWidget(rule);
    editor_->setFrameShape(QFrame::NoFrame);
    new NoteMarkdown(editor_);
    editor_->setNameOf(env_.nameOf);
    column->addWidget(editor_, 1);
    editor_->embedOpener = [this](qint64 position, const Json& embed) { openEmbed(position, embed); };
    editor_->linkOpener = [this](const QString& link) { openNoteLink(this, link); };
    buildMedia(column);
    connect(editor_, &NoteTextEdit::localChange, this, [this](const Delta& d, bool) { onLocal(d); });
    connect(editor_, &NoteTextEdit::selectionMoved, this, [this](std::optional<fenk::notes::NoteSel> sel) {
        if (live_) live_->select(sel);
    });
    connect(title_, &QLineEdit::textChanged, this, &NoteEditorPage::onTitle);
    editor_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The caller owns the standard menu, hence the delete after exec(). The comment entry
        // needs a selection and a note id, since comments are stored under the note.
        QMenu* menu = editor_->createStandardContextMenu(at);
        const auto sel = editor_->selectionRange();
        if (!noteId_.isEmpty() && sel && sel->length > 0)
            menu->addAction(i18n::t("noteCollab.comment"), this, [this] { openComments(true); });
        menu->exec(editor_->viewport()->mapToGlobal(at));
        delete menu;
    });
}

// Wires uploads in three parts: jobs_ runs them and calls insertUploaded() when one is done,
// strip_ shows them, and media_ feeds them from paste, drop and the file dialog. The callbacks
// hold a QPointer and fall back to a harmless answer when the page is gone, such as a document
// length of 1, which leaves 0 as the last position.
void NoteEditorPage::buildMedia(QVBoxLayout* column) {
    namespace media = fenk::notes::media;
    QPointer<NoteEditorPage> self(this);
    // Copied so that the upload function needs nothing from the page.
    const media::NoteUploadEnv upload = env_.upload;
    jobs_ = new media::NoteImageJobs(
        [self] { return self && self->editor_ ? self->editor_->documentLength() : 1; },
        [self](qint64 position, const QString& url, const media::NoteImageJob& job) {
            if (self) self->insertUploaded(position, url, job);
        },
        [upload](media::NoteImageJob job, std::function<void(double)> progress) {
            return media::uploadNoteImageJob(upload, std::move(job), std::move(progress));
        },
        this);
    strip_ = new NoteImageStrip(jobs_, column_);
    column->addWidget(strip_);
    NoteMediaInput::Env input;
    input.editor = editor_;
    input.jobs = jobs_;
    input.editable = [self] { return self && self->editable(); };
    input.own = [](const QString& url) { return fenk::media::safeMediaUrl(url).has_value(); };
    input.toast = [self](const QString& text) {
        if (self) common::toast(self, text);
    };
    media_ = new NoteMediaInput(std::move(input), this);
    editor_->mediaHook = [self](const QMimeData* source, std::optional<qint64> dropAt) {
        return self && self->media_->take(source, dropAt);
    };
    dropHint_ = new QLabel(i18n::t("notes.dropHere"), editor_);
    dropHint_->setObjectName("note-drop-hint");
    dropHint_->setAlignment(Qt::AlignCenter);
    dropHint_->setStyleSheet(QStringLiteral("background: rgba(62,99,221,0.12); border: 2px dashed #3e63dd;"
                                            "border-radius: 10px; color: #3e63dd; font-size: 15px;"));
    dropHint_->hide();
    connect(editor_, &NoteTextEdit::dropHint, this, [this](bool on) {
        // The hint lies over the editor outside any layout, so its size is set anew on every
        // signal.
        dropHint_->setGeometry(editor_->rect().adjusted(8, 8, -8, -8));
        dropHint_->setVisible(on && editable());
    });
    toolbar_->onPicture = [self] {
        if (!self) return;
        const QStringList paths = QFileDialog::getOpenFileNames(
            self, QString(), QString(), QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
        // The dialog runs its own event loop, so the page may be gone by now. The position is read
        // after it closes, to count edits that arrived meanwhile.
        if (!self || paths.isEmpty()) return;
        const auto sel = self->editor_->selectionRange();
        self->media_->addFiles(paths, sel ? sel->index : std::max<qint64>(0, self->editor_->documentLength() - 1),
                               false);
    };
}

// Inserts a finished upload and puts the user's selection back around it. For a picture at 5,
// which adds one position, a caret at 3 stays, a caret at 5 moves to 6, and a selection from 3 to
// 8 grows to end at 9. If the editor refuses the change, the selection is left alone.
void NoteEditorPage::insertUploaded(qint64 position, const QString& url, const fenk::notes::media::NoteImageJob& job) {
    if (!editor_ || !editable()) return;
    const auto sel = editor_->selectionRange();
    const qint64 before = editor_->documentLength();
    Delta change;
    change.retain(position);
    if (job.video) {
        // A video goes in as linked text rather than an embed; openNoteLink() recognises such a
        // link by its path and opens the viewer.
        change.insert(i18n::t("im.summary.video") + QLatin1Char(' ') + job.video->name,
                      Json{{"link", url.toStdString()}});
    } else {
        change.insertEmbed(Json{{"image", url.toStdString()}});
    }
    if (!editor_->applyLocal(change)) return;
    if (!sel) return;
    const qint64 grown = editor_->documentLength() - before;
    const qint64 a = sel->index >= position ? sel->index + grown : sel->index;
    const qint64 b = sel->index + sel->length >= position ? sel->index + sel->length + grown : sel->index + sel->length;
    editor_->selectRange(a, b - a);
}

// Needs a saved note and does nothing on a second call. The load runs detached, and the requested
// comment is opened after it, when the model has its comments.
void NoteEditorPage::startComments() {
    if (comments_ || noteId_.isEmpty()) return;
    comments_ = new fenk::notes::NoteCommentsModel(*env_.biz, noteId_, this);
    connect(comments_, &fenk::notes::NoteCommentsModel::changed, this, [this] {
        editor_->setHighlights(comments_->highlights());
        const int open = comments_->openCount();
        commentsButton_->setText(open > 0 ? QString::number(open) : QString());
    });
    commentsButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ui::setEmojiFace(commentsButton_, QStringLiteral("💬"), 16);
    auto loadThenFocus = [](QPointer<NoteEditorPage> self, fenk::notes::NoteCommentsModel* model) -> QCoro::Task<> {
        co_await model->load();
        if (!self) co_return;
        QStringList authors;
        // Collects each author once, leaving out this user and comments without one.
        for (const auto& c : model->comments())
            if (!c.user.isEmpty() && c.user != self->env_.me && !authors.contains(c.user)) authors << c.user;
        self->env_.ensurePeople(authors);
        if (!self->focusComment_.isEmpty()) {
            self->openComments(false);
            if (NoteCommentsPanel* panel = self->commentsPanel()) panel->setFocusComment(self->focusComment_);
        }
    };
    fenk::detach(loadThenFocus(QPointer<NoteEditorPage>(this), comments_), "note comments load");
}

// The first mention of an id fixes its place, so the order is owner, people with access, comment
// authors, then those present. This user and empty ids are left out.
QList<std::pair<QString, QString>> NoteEditorPage::people() const {
    QList<std::pair<QString, QString>> out;
    auto add = [&](const QString& id) {
        if (id.isEmpty() || id == env_.me) return;
        for (const auto& p : out)
            if (p.first == id) return;
        out.append({id, env_.nameOf(id)});
    };
    add(owner_);
    // Everyone the note is shared with by name, as the back end lists them.
    for (const QString& id : accessPeople_) add(id);
    if (comments_)
        for (const auto& c : comments_->comments()) add(c.user);
    for (const QString& u : present()) add(u);
    return out;
}

bool NoteEditorPage::canEdit() const { return role_ == QLatin1String("owner") || role_ == QLatin1String("edit"); }
bool NoteEditorPage::gone() const { return live_ && live_->status() == LiveStatus::gone; }
// With the right to edit, there are three open states: not yet saved, being created, or live
// document received. A loaded note is thus read-only until its live document arrives. A new one
// stays editable throughout, because creating_ holds from the request until onDoc().
bool NoteEditorPage::editable() const {
    return canEdit() && !gone() && (noteId_.isEmpty() || docReady_ || creating_);
}

// The first match wins: losing the note hides a failed save, and a failed save hides the
// connection state.
QString NoteEditorPage::statusText() const {
    if (gone()) return i18n::t("noteShare.noRight");
    if (metaFailed_) return i18n::t("notes.saveFailed");
    if (live_ && live_->status() == LiveStatus::connecting)
        return i18n::t(unaccepted(*live_) ? "noteCollab.waiting" : "noteCollab.connecting");
    return {};
}

// A user with several sessions is listed once.
QStringList NoteEditorPage::present() const {
    QStringList out;
    if (!live_) return out;
    for (const auto& u : live_->users())
        if (!u.user.isEmpty() && !out.contains(u.user)) out.append(u.user);
    return out;
}

void NoteEditorPage::peopleChanged() { refresh(); }

// Sets the widgets from the page's state, so it can be called after any change and repeated
// without harm. It leaves the editor's read-only flag alone; syncReadOnly() must follow changes to
// the role, the session or the loading state.
void NoteEditorPage::refresh() {
    const bool failed = !loadError_.isEmpty();
    error_->setVisible(failed);
    error_->setText(loadError_);
    editor_->setVisible(!failed);
    title_->setVisible(!failed);
    toolbar_->setVisible(!failed && editable());
    title_->setReadOnly(!editable());
    title_->setPlaceholderText(canEdit() ? i18n::t("notes.titlePh") : QString());
    editor_->setPlaceholderText(canEdit() ? i18n::t("notes.bodyPh") : QString());
    const QString status = statusText();
    status_->setText(status);
    status_->setProperty("role", gone() || metaFailed_ ? "danger" : "muted");
    QStringList parts;
    if (role_ != QLatin1String("owner") && !owner_.isEmpty())
        parts << i18n::t("noteShare.ownerLine", {{"name", env_.nameOf(owner_)}});
    if (!editedBy_.isEmpty() && editedBy_ != env_.me)
        parts << i18n::t("noteShare.editedBy", {{"name", env_.nameOf(editedBy_)},
                                                {"time", notebook::noteTime(updatedAt_, Clock::I().now())}});
    if (role_ == QLatin1String("view")) parts << i18n::t("noteShare.readOnly");
    meta_->setText(parts.join(QStringLiteral(" · ")));
    meta_->setVisible(!parts.isEmpty() && !failed);
    tagsRow_->setTags(tags_, tagsChangeable());
    if (failed) tagsRow_->hide();
    const QStringList people = present();
    // The number is one more than the people listed, so two listed give 3.
    presence_->setPeople(people, i18n::t("noteCollab.editingN", {{"n", QString::number(people.size() + 1)}}));
    if (live_) {
        QList<fenk::notes::LiveUser> users;
        for (const auto& u : live_->users()) users.append(u);
        editor_->setRemoteUsers(users);
    }
    toolbar_->refresh();
    commentsButton_->setVisible(comments_ && !failed);
    const bool shown = !failed && !noteId_.isEmpty();
    accessButton_->setVisible(shown && role_ == QLatin1String("owner") && notebookHook().accessPage);
    // A lock while only the owner may open the note, people once others may.
    accessButton_->setText(access_.isPrivate() ? QStringLiteral("🔒") : QStringLiteral("👥"));
    accessButton_->setProperty("private", access_.isPrivate());
    moreButton_->setVisible(shown && canEdit() && notebookHook().fillMenu);
    emit stateChanged();
}

// Sets the flag on a real change only, so repeated status signals do not touch the editor.
void NoteEditorPage::syncReadOnly() {
    if (editor_->isReadOnly() != !editable()) editor_->setReadOnly(!editable());
}

// Fetches the stored note, shows it, puts unsent title and tags back on top, and then starts the
// live session. The editor is read-only from the start, so nothing can be typed into text that is
// about to be replaced.
QCoro::Task<> NoteEditorPage::load() {
    QPointer<NoteEditorPage> self(this);
    editor_->setReadOnly(true);
    api::BizApi* biz = env_.biz;
    const QString id = noteId_;
    Json note;
    std::exception_ptr failure;
    try {
        auto loading = live_requests::note(*biz, id);
        note = co_await std::move(loading);
    } catch (...) {
        // Kept and handled after the page check, because the handling uses the page.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        // Not reachable but sent as a card: the card's snapshot instead.
        if (!shareId_.isEmpty() && notebookHook().snapshotPage && isGone(failure))
            if (Navigator* nav = navigator())
                if (QWidget* snapshot = notebookHook().snapshotPage(shareId_)) {
                    nav->replace(snapshot);
                    co_return;
                }
        loadError_ = firstError(failure, shareId_);
        refresh();
        co_return;
    }
    showNote(note);
    // A title or tags an earlier run did not get to save go out now.
    if (const auto meta = env_.journal ? env_.journal->meta(noteId_) : std::nullopt; meta && canEdit()) {
        // The journal's values replace those just loaded. The dirty flags get them saved and keep
        // a live meta event from overwriting them first.
        if (meta->title) {
            quiet_ = true;
            lastTitle_ = *meta->title;
            title_->setText(*meta->title);
            quiet_ = false;
            titleDirty_ = true;
        }
        if (meta->tags) {
            tags_ = *meta->tags;
            tagsDirty_ = true;
        }
        metaSoon();
        refresh();
    }
    startLive();
}

// Fills the page from the stored note. The result is a first view: the live document may replace
// the text later in onDoc(). People and tags that are not strings are skipped.
void NoteEditorPage::showNote(const Json& note) {
    role_ = QString::fromStdString(jsafe::text(note, "role"));
    accessPeople_.clear();
    for (const Json& id : jsafe::list(note, "people"))
        if (id.is_string() && !id.get_ref<const std::string&>().empty()) accessPeople_ << QString::fromStdString(id.get<std::string>());
    // setText() emits textChanged; without this flag onTitle() would take the loaded title for
    // typing and save it back.
    quiet_ = true;
    lastTitle_ = QString::fromStdString(jsafe::text(note, "title"));
    title_->setText(lastTitle_);
    editor_->setContent(fenk::notes::documentFromStoredText(QString::fromStdString(jsafe::textOf(jsafe::member(note, "delta")))));
    quiet_ = false;
    folder_ = QString::fromStdString(jsafe::text(note, "folder"));
    owner_ = QString::fromStdString(jsafe::text(note, "owner"));
    editedBy_ = QString::fromStdString(jsafe::text(note, "editedBy"));
    updatedAt_ = jsafe::integer(note, "updatedAt");
    access_ = fenk::notes::NoteAccess::fromJson(jsafe::member(note, "access"));
    // Anything but a JSON true, including a missing value, counts as false.
    shareOff_ = jsafe::member(note, "shareOff") == Json(true);
    tags_.clear();
    for (const Json& t : jsafe::list(note, "tags"))
        if (t.is_string()) tags_.append(QString::fromStdString(jsafe::textOf(t)));
    QStringList ask;
    for (const QString& u : {owner_, editedBy_})
        if (!u.isEmpty() && u != env_.me) ask << u;
    env_.ensurePeople(ask);
    syncReadOnly();
    refresh();
}

void NoteEditorPage::onLocal(const Delta& delta) {
    // Uploads and reads follow the text before the editable test, because the editor has already
    // changed and their positions would otherwise be off.
    jobs_->shift(delta);
    media_->shift(delta);
    if (!editable()) return;
    if (comments_) comments_->shift(delta);
    if (docReady_ && live_) {
        // Read before the edit is handed over, so the page refreshes for the first waiting edit
        // and not for each one after it.
        const bool waiting = unaccepted(*live_);
        live_->local(delta);
        // The status tells that edits wait while the connection is down.
        if (!waiting && !live_->connected()) refresh();
        return;
    }
    // Before the live document is there, edits are merged into one delta, earlier ones first. For
    // the very first edit create() clears it again, since its snapshot of the editor already
    // contains that edit.
    pendingDelta_ = pendingDelta_ ? fenk::notes::compose(*pendingDelta_, delta) : delta;
    journalNewNote();
    if (noteId_.isEmpty()) fenk::detach(create(), "note create");
}

// Stores a new note once, however many edits ask for it. Typing "a" sends a document with "a"; a
// "b" typed during the request collects in pendingDelta_. onDoc() then compares the server's first
// document with createdDelta_ and, if they match, sends the "b" as an ordinary edit.
QCoro::Task<> NoteEditorPage::create() {
    if (creating_ || !noteId_.isEmpty()) co_return;
    QPointer<NoteEditorPage> self(this);
    creating_ = true;
    const Delta doc = editor_->content();
    createdDelta_ = doc;
    // From this point the pending delta counts from the snapshot taken above; leaving older edits
    // in it would apply them twice.
    pendingDelta_.reset();
    const QString title = title_->text().trimmed();
    const QStringList tags = tags_;
    // The request carries title and tags, so changes made from now on set the flags afresh.
    titleDirty_ = tagsDirty_ = false;
    api::BizApi* biz = env_.biz;
    Json note;
    std::exception_ptr failure;
    try {
        // Named, not a temporary inside the co_await: GCC 12 may destroy those twice.
        auto creating = live_requests::createNote(*biz, title, folder_, fenk::notes::documentToStoredText(doc),
                                                  fenk::notes::documentPlainText(doc),
                                                  fenk::notes::documentFirstImage(doc),
                                                  tags.isEmpty() ? std::nullopt : std::optional<QStringList>(tags));
        note = co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // An answer without an id counts as a failure. With creating_ cleared, the next change to
    // text, title or tags tries again with the whole content.
    if (failure || jsafe::text(note, "id").empty()) {
        creating_ = false;
        createdDelta_.reset();
        titleDirty_ = true;
        common::toast(this, i18n::t("notes.saveFailed"));
        refresh();
        co_return;
    }
    noteId_ = QString::fromStdString(jsafe::text(note, "id"));
    // From here on the live session's journal keeps what is typed.
    if (env_.journal) env_.journal->dropNewNote(newKey_);
    owner_ = QString::fromStdString(jsafe::text(note, "owner"));
    if (owner_.isEmpty()) owner_ = env_.me;
    if (title_->text().trimmed() != title) titleDirty_ = true;
    // Joined with a null character, so that "ab", "c" and "a", "bc" compare as different lists.
    if (tags_.join(QChar(0)) != tags.join(QChar(0))) tagsDirty_ = true;
    if (titleDirty_ || tagsDirty_) {
        journalMeta();
        metaSoon();
    }
    // creating_ stays set here: it keeps the editor open until onDoc() has settled the pending
    // edits.
    startLive();
    refresh();
}

// Starts the session once, when the note has an id. The journal and the comments model are
// attached before start(), so restored edits and the first comment events find them in place.
void NoteEditorPage::startLive() {
    if (live_ || noteId_.isEmpty()) return;
    QPointer<NoteEditorPage> self(this);
    NoteLive::Callbacks callbacks;
    callbacks.onDoc = [self](const Delta& doc, bool first) {
        if (self) self->onDoc(doc, first);
    };
    callbacks.onRemote = [self](const Delta& delta, const fenk::notes::LiveOp& op) {
        if (self) self->onRemote(delta, op);
    };
    callbacks.onEvent = [self](const fenk::notes::LiveEvent& e) {
        if (self) self->onEvent(e);
    };
    callbacks.onReset = [self] {
        if (self) common::toast(self, i18n::t("noteCollab.reloaded"));
    };
    // Edits an earlier run could not send, brought up to the live document.
    callbacks.onRestored = [self](const Delta& pending) {
        if (!self || !self->editable()) return;
        // Applied as a local change, so it takes the same road as typing.
        self->editor_->applyLocal(pending);
        self->refresh();
    };
    live_ = std::make_unique<NoteLive>(cid_, noteId_, env_.transport(), std::move(callbacks));
    if (env_.journal) live_->setJournal(env_.journal);
    connect(live_.get(), &NoteLive::statusChanged, this, [this] {
        syncReadOnly();
        refresh();
    });
    connect(live_.get(), &NoteLive::usersChanged, this, [this] {
        QStringList ask;
        for (const QString& u : present())
            if (u != env_.me) ask << u;
        env_.ensurePeople(ask);
        refresh();
    });
    startComments();
    live_->start();
}

// Takes in the session's full document. If it is the one create() sent, the editor already shows
// it plus later typing, so the text stays and just the pending edits are sent. Otherwise the
// document becomes the new text and pending edits, which count from another base, are dropped.
void NoteEditorPage::onDoc(const Delta& doc, bool first) {
    docReady_ = true;
    // Compared as deltas: the server may write the same document in another form.
    if (first && createdDelta_ && *createdDelta_ == doc) {
        const std::optional<Delta> pending = std::move(pendingDelta_);
        // Moving from an optional leaves it engaged, so it has to be emptied explicitly.
        pendingDelta_.reset();
        createdDelta_.reset();
        creating_ = false;
        syncReadOnly();
        if (pending && live_) live_->local(*pending);
        refresh();
        return;
    }
    pendingDelta_.reset();
    createdDelta_.reset();
    creating_ = false;
    // A first document equal to what is shown needs no replacing. When the text is replaced,
    // running uploads are reset, as their positions belong to the old text.
    if (!(first && doc == editor_->content())) {
        editor_->setContent(doc, true);
        if (jobs_->busy()) jobs_->reset();
    }
    syncReadOnly();
    refresh();
}

void NoteEditorPage::onRemote(const Delta& delta, const fenk::notes::LiveOp& op) {
    // If the editor can't apply the change, its text no longer matches the session, so the
    // document is reloaded and no positions are shifted.
    if (!editor_->applyRemote(delta)) {
        if (live_) live_->reload();
        return;
    }
    if (comments_) comments_->shift(delta);
    jobs_->shift(delta);
    media_->shift(delta);
    // This user's own edits from another session change the text but not the line naming the last
    // editor.
    if (!op.user.isEmpty() && op.user != env_.me) {
        editedBy_ = op.user;
        updatedAt_ = Clock::I().nowMs();
        refresh();
    }
}

void NoteEditorPage::onEvent(const fenk::notes::LiveEvent& event) {
    if (const auto* hello = std::get_if<fenk::notes::LiveHello>(&event)) {
        if (!hello->role.isEmpty() && hello->role != role_) {
            role_ = hello->role;
            syncReadOnly();
        }
        // Comment events missed while the stream was down are not replayed: read them again.
        if (hadHello_ && comments_) fenk::detach(comments_->load(), "note comments reload");
        // The first hello skips the reload because startComments() has already begun loading.
        hadHello_ = true;
    } else if (const auto* meta = std::get_if<fenk::notes::LiveMeta>(&event)) {
        if (!meta->editedBy.isEmpty() && meta->editedBy != env_.me) env_.ensurePeople({meta->editedBy});
        // A title not yet saved here wins over the one received, and the same goes for tags below;
        // otherwise an event arriving mid-typing would wipe the user's words.
        if (!titleDirty_ && meta->title != title_->text()) {
            quiet_ = true;
            lastTitle_ = meta->title;
            title_->setText(meta->title);
            quiet_ = false;
        }
        if (!tagsDirty_) tags_ = meta->tags;
        if (!meta->editedBy.isEmpty()) editedBy_ = meta->editedBy;
    } else if (const auto* comment = std::get_if<fenk::notes::LiveComment>(&event)) {
        const auto c = fenk::notes::NoteComment::fromJson(comment->comment);
        if (comments_ && !c.id.isEmpty()) comments_->apply(comment->op, c);
        if (!c.user.isEmpty() && c.user != env_.me) env_.ensurePeople({c.user});
    } else if (std::holds_alternative<fenk::notes::LiveBye>(event)) {
        syncReadOnly();
    }
    refresh();
}

void NoteEditorPage::onTitle(const QString& text) {
    // Ignores titles set by code and signals that bring no new text.
    if (quiet_ || text == lastTitle_) return;
    lastTitle_ = text;
    if (!editable()) return;
    titleDirty_ = true;
    if (noteId_.isEmpty()) {
        journalNewNote();
        fenk::detach(create(), "note create");
    } else {
        journalMeta();
        metaSoon();
    }
}

// Records just the fields still unsaved. It also runs after a save, then without the saved fields,
// so that a later load does not bring them back.
void NoteEditorPage::journalMeta() {
    if (!env_.journal || noteId_.isEmpty()) return;
    fenk::notes::JournalMeta meta;
    if (titleDirty_) meta.title = title_->text().trimmed();
    if (tagsDirty_) meta.tags = tags_;
    env_.journal->setMeta(noteId_, meta);
}

// Stores the whole note under newKey_ on each change, until create() has an id and drops the
// entry.
void NoteEditorPage::journalNewNote() {
    if (!env_.journal || !noteId_.isEmpty() || newKey_.isEmpty()) return;
    env_.journal->setNewNote({newKey_, title_->text().trimmed(), folder_, tags_, editor_->content()});
}

void NoteEditorPage::restoreNewNote() {
    if (!env_.journal) return;
    const auto drafts = env_.journal->newNotes();
    if (drafts.empty()) return;
    // The note of an earlier run whose create never got through: shown
    // again and made now, under its own journal entry.
    const fenk::notes::JournalNewNote& draft = drafts.front();
    // Taking over the draft's key lets create() drop that very entry on success instead of leaving
    // it to be restored again.
    newKey_ = draft.key;
    quiet_ = true;
    lastTitle_ = draft.title;
    title_->setText(draft.title);
    quiet_ = false;
    tags_ = draft.tags;
    // A folder passed in when the page was opened wins over the draft's.
    if (folder_.isEmpty()) folder_ = draft.folder;
    editor_->setContent(draft.doc);
    fenk::detach(create(), "note create");
}

// Restarts the delay on each call: changes at 0, 300 and 400 ms lead to one save at 900 ms.
void NoteEditorPage::metaSoon() {
    metaTimer_.cancel();
    metaTimer_ = Clock::I().singleShot(kMetaDelayMs, this, [this] { fenk::detach(flushMeta(), "note meta"); });
}

// Sends unsaved title and tags, one request at a time. Values are copied before the request
// because the page may be gone when it returns. After a failure the fields stay dirty and are sent
// with the next flush.
QCoro::Task<> NoteEditorPage::flushMeta() {
    metaTimer_.cancel();
    if (noteId_.isEmpty() || (!titleDirty_ && !tagsDirty_)) co_return;
    QPointer<NoteEditorPage> self(this);
    while (metaFlight_) {
        co_await Clock::I().delay(50);
        if (!self) co_return;
    }
    // Read after the wait: the request before may have failed and set the flags again, or another
    // caller may have sent the changes.
    const bool title = titleDirty_, tags = tagsDirty_;
    if (!title && !tags) co_return;
    // Cleared before sending, so a change made during the request marks itself dirty and is not
    // lost when this one succeeds.
    titleDirty_ = tagsDirty_ = false;
    metaFlight_ = true;
    api::BizApi* biz = env_.biz;
    const QString id = noteId_;
    const auto tagList = tags ? std::optional<QStringList>(tags_) : std::nullopt;
    const auto titleText = title ? std::optional<QString>(title_->text().trimmed()) : std::nullopt;
    bool ok = true;
    try {
        auto patching = live_requests::patchNoteMeta(*biz, id, tagList, titleText);
        co_await std::move(patching);
    } catch (...) {
        ok = false;
    }
    if (!self) co_return;
    metaFlight_ = false;
    if (!ok) {
        titleDirty_ = titleDirty_ || title;
        tagsDirty_ = tagsDirty_ || tags;
    }
    metaFailed_ = !ok;
    journalMeta();
    if (!closing_) refresh();
}

void NoteEditorPage::setAppActive(bool active) {
    if (!live_) return;
    if (active) live_->resume();
    else live_->pause();
}

// Refuses the close and starts leave(), which sets leaving_ before it finishes the page; from then
// on the answer is yes.
bool NoteEditorPage::canClose() {
    if (leaving_) return true;
    fenk::detach(leave(), "note leave");
    return false;
}

// Closes in a fixed order: title and tags, then uploads, then text edits. A finished upload
// inserts into the text and so creates a new edit, which is why the wait for acceptance comes
// last.
QCoro::Task<> NoteEditorPage::leave() {
    QPointer<NoteEditorPage> self(this);
    co_await flushMeta();
    if (!self) co_return;
    // Uploads still running get a while to land in the note before it closes.
    const qint64 uploadsFrom = Clock::I().nowMs();
    // Counts files still being read as well as running uploads, since a read turns into an upload
    // job when it ends.
    while ((jobs_->working() || media_->reading() > 0) && Clock::I().nowMs() - uploadsFrom < kUploadWaitMs) {
        co_await Clock::I().delay(100);
        if (!self) co_return;
    }
    // After the wait the jobs are disposed of before the last edits are counted.
    jobs_->dispose();
    const qint64 started = Clock::I().nowMs();
    // Waits only while connected: offline, no acceptance can arrive and the user would be held up
    // for nothing.
    while (live_ && unaccepted(*live_) && live_->connected() && Clock::I().nowMs() - started < kLeaveWaitMs) {
        co_await Clock::I().delay(100);
        if (!self) co_return;
    }
    // What is still unaccepted goes on being sent after the page has closed.
    if (live_ && unaccepted(*live_)) common::toast(this, i18n::t("noteCollab.unsaved"));
    leaving_ = true;
    finish(true);
}

}  // namespace fenk::ui::notes

#include "moc_note_editor_page.cpp"
