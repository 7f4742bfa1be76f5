#pragma once
// The screen on which a note is read and edited together: loads the note (or
// starts a new one that is created with its first edit), runs its live
// session once it has an id, routes the user's edits to the session and the
// session's documents and remote operations into the editor, keeps the title
// and tags written (500 ms after the last change), and on leaving waits for
// uploads, the meta write and unaccepted edits; edits still not accepted keep
// being sent in the background after the page has gone.
#include "engine/clock.h"
#include "notes/book/note_access.h"
#include "notes/delta/delta.h"
#include "notes/live/live_events.h"
#include "notes/live/live_transport.h"
#include "notes/live/note_journal.h"
#include "notes/media/note_upload.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace fenk::api {
class BizApi;
}

namespace fenk::notes {
class NoteLive;
class NoteCommentsModel;
}

namespace fenk::ui::notes {

class NoteCommentsPanel;
class NoteImageStrip;
class NoteTagsRow;
struct CommentsPanelArgs;
struct CommentDraft;
class NoteMediaInput;
class NoteTextEdit;
class NoteToolbar;
class PresenceAvatars;

struct NoteEditorEnv {
    api::BizApi* biz = nullptr;
    QString me{};
    std::function<QString(const QString& userID)> nameOf{};
    std::function<void(const QStringList& userIDs)> ensurePeople{};
    // The live transport (tests wrap the real one); default: over biz.
    std::function<std::shared_ptr<fenk::notes::LiveTransport>()> transport{};
    // The IM core's file upload for pictures and videos put into the note.
    fenk::notes::media::NoteUploadEnv upload{};
    // Where unsent edits, titles and tags outlive the app (none: memory only).
    std::shared_ptr<fenk::notes::NoteJournal> journal{};
};

// A video file on the back end's own host: its safe address; else nothing.
std::optional<QString> noteVideoLink(const QString& url);
// Such a video plays in the app; any other link goes to the system's browser.
void openNoteLink(const QWidget* context, const QString& url);

class NoteEditorPage : public Page {
    Q_OBJECT
public:
    NoteEditorPage(NoteEditorEnv env, QString id, QString folder = {}, QString shareId = {},
                   QString focusCommentId = {}, QWidget* parent = nullptr);
    ~NoteEditorPage() override;

    // What the notebook adds to the page (access page, "more" menu items:
    // move, share, history, log, public link, delete). Until it is set the
    // page shows neither the access button nor the "more" menu.
    struct NotebookHook {
        std::function<QWidget*(NoteEditorPage* page)> accessPage{};
        std::function<void(NoteEditorPage* page, QMenu* menu)> fillMenu{};
        // The read-only snapshot of a card's share, shown when the card's note cannot be opened.
        std::function<QWidget*(const QString& shareId)> snapshotPage{};
    };
    static NotebookHook& notebookHook();
    // Sessions of closed pages still sending unaccepted edits.
    static int backgroundSenders();
    // Where the app's env comes from (set in src/app).
    static std::function<NoteEditorEnv()>& envHook();

    bool canClose() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

public:

    // State read by the layout and by tests.
    QString noteId() const { return noteId_; }
    QString role() const { return role_; }
    bool canEdit() const;
    bool editable() const;
    bool gone() const;
    bool docReady() const { return docReady_; }
    QString statusText() const;
    NoteTextEdit* editor() const { return editor_; }
    QLineEdit* titleField() const { return title_; }
    fenk::notes::NoteLive* live() const { return live_.get(); }
    // Present users other than this page, distinct, in connection order.
    QStringList present() const;
    fenk::notes::NoteCommentsModel* comments() const { return comments_; }
    NoteCommentsPanel* commentsPanel() const;
    // Opens the comments beside the editor on a wide window, else in a
    // bottom sheet; with a selection, on a new comment for it.
    void openComments(bool onSelection);
    // The comments in the bottom sheet while it is open (narrow window).
    NoteCommentsPanel* commentsSheet() const;
    // At least 900 px wide: the comments stand beside the editor.
    bool wide() const;
    // A picture opens in the viewer; a table in its editor while the note is editable.
    void openEmbed(qint64 position, const Json& embed);
    QStringList tags() const { return tags_; }
    // Who may open the note (known to the owner); the access button shows
    // whether anyone else may.
    const fenk::notes::NoteAccess& access() const { return access_; }
    void setAccess(fenk::notes::NoteAccess access) {
        access_ = std::move(access);
        refresh();
    }
    QToolButton* accessButton() const { return accessButton_; }
    // The owner switched re-sharing off: nobody sends the note to chats or
    // opens its public link (the menu shows those items disabled). Read with
    // the note, and set at once by the access page.
    bool shareOff() const { return shareOff_; }
    void setShareOff(bool off) {
        shareOff_ = off;
        refresh();
    }
    NoteTagsRow* tagsRow() const { return tagsRow_; }
    // Tags may be changed: an editor's right, and the note not gone.
    bool tagsChangeable() const;
    // The "+ tag" chip: asks for a tag and adds it (at most ten).
    QCoro::Task<> addTag();
    void removeTag(const QString& tag);
    fenk::notes::media::NoteImageJobs* imageJobs() const { return jobs_; }
    NoteMediaInput* mediaInput() const { return media_; }
    NoteImageStrip* imageStrip() const { return strip_; }
    QLabel* dropHintLabel() const { return dropHint_; }
    // Puts an uploaded picture (or a video's link) at position, the user's
    // selection kept where it was.
    void insertUploaded(qint64 position, const QString& url, const fenk::notes::media::NoteImageJob& job);
    // People's names changed (the app calls this on the people cache's tick).
    void peopleChanged();

    // The app is paused or back.
    void setAppActive(bool active);
    // The leave procedure; the page closes at its end.
    QCoro::Task<> leave();

signals:
    void stateChanged();

private:
    QCoro::Task<> load();
    void showNote(const Json& note);
    QCoro::Task<> create();
    void startLive();
    void onDoc(const fenk::notes::Delta& doc, bool first);
    void onRemote(const fenk::notes::Delta& delta, const fenk::notes::LiveOp& op);
    void onEvent(const fenk::notes::LiveEvent& event);
    void onLocal(const fenk::notes::Delta& delta);
    void onTitle(const QString& text);
    void metaSoon();
    QCoro::Task<> flushMeta();
    void syncReadOnly();
    void refresh();
    void buildBody();
    void buildMedia(QVBoxLayout* column);
    void startComments();
    QList<std::pair<QString, QString>> people() const;
    CommentsPanelArgs panelArgs(bool inSheet);
    QCoro::Task<> editTable(qint64 position, Json embed);
    QCoro::Task<> showSheet(std::optional<CommentDraft> draft);
    void setTags(QStringList tags);

    NoteEditorEnv env_;
    QString cid_;
    QString noteId_;
    QString folder_;
    QString shareId_;
    QString focusComment_;
    QString role_ = QStringLiteral("owner");
    QString owner_, editedBy_;
    qint64 updatedAt_ = 0;
    QStringList tags_;
    fenk::notes::NoteAccess access_;
    bool shareOff_ = false;
    QStringList accessPeople_;  // who may open the note by name (mention candidates)
    QString loadError_;
    QString lastTitle_;
    bool quiet_ = false;
    bool docReady_ = false;
    bool creating_ = false;
    bool titleDirty_ = false, tagsDirty_ = false, metaFailed_ = false, metaFlight_ = false;
    // The key of this new note's journal entry until its create succeeds.
    QString newKey_;
    void journalMeta();
    void journalNewNote();
    void restoreNewNote();
    bool leaving_ = false, closing_ = false;
    std::optional<fenk::notes::Delta> createdDelta_;
    std::optional<fenk::notes::Delta> pendingDelta_;
    std::unique_ptr<fenk::notes::NoteLive> live_;
    fenk::notes::NoteCommentsModel* comments_ = nullptr;
    NoteCommentsPanel* panel_ = nullptr;
    QPointer<NoteCommentsPanel> sheet_;
    bool commentsOpen_ = false;
    NoteTagsRow* tagsRow_ = nullptr;
    QWidget* column_ = nullptr;
    QToolButton* commentsButton_ = nullptr;
    QToolButton* accessButton_ = nullptr;
    QToolButton* moreButton_ = nullptr;
    bool hadHello_ = false;

    fenk::notes::media::NoteImageJobs* jobs_ = nullptr;
    NoteMediaInput* media_ = nullptr;
    NoteImageStrip* strip_ = nullptr;
    QLabel* dropHint_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* meta_ = nullptr;
    QLabel* error_ = nullptr;
    QLineEdit* title_ = nullptr;
    NoteTextEdit* editor_ = nullptr;
    NoteToolbar* toolbar_ = nullptr;
    PresenceAvatars* presence_ = nullptr;
    TimerHandle metaTimer_;
};

}  // namespace fenk::ui::notes
