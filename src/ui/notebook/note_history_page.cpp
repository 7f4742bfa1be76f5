/*
 * Lists a note's versions and shows one of them read only, with a button to restore it. Opening a
 * row pushes the version page and waits for its result; a restore closes that page with true, and
 * the history page then closes with true as well, so the news reaches whoever opened it. Both
 * pages start loading in their constructors. The coroutines check an Alive guard after each wait,
 * because the page may have been closed meanwhile and its members must not be touched then.
 */
#include "ui/notebook/note_history_page.h"
#include "ui/theme/theme_controller.h"

#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "notes/book/note_requests.h"
#include "notes/delta/note_document.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/notebook/notebook_env.h"
#include "ui/kit/navigator.h"
#include "ui/notebook/note_log_page.h"
#include "ui/notes/editor/note_text_edit.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::notebook {

using i18n::t;
namespace book = fenk::notes::book_requests;

void VersionList::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    if (row == 0) {
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(tg.textMuted);
        p.drawText(rect.adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::TextWordWrap, t("noteCollab.historyHint"));
        return;
    }
    // Row 0 is the hint, so row 1 shows versions[0].
    const auto& v = versions[row - 1];
    if (state.hovered || state.current) p.fillRect(rect, tg.fill);
    p.setFont(font());
    p.setPen(tg.textMain);
    const bool editors = !v.editors.isEmpty();
    // In a row 56 high with editors, the time takes the band from 8 to 28 and the names the one
    // from 28 to 50. Without editors the time is centred in the full height. The 40 pixels at the
    // right stay free for the arrow.
    p.drawText(rect.adjusted(16, editors ? 8 : 0, -40, editors ? -28 : 0), Qt::AlignLeft | Qt::AlignVCenter,
               noteLogTime(v.at));
    if (editors) {
        QStringList names;
        // Names are looked up at each paint rather than stored, so a repaint is enough to show one
        // that has become known since.
        for (const QString& e : v.editors) names << moments::Moments::I().nameOf(e);
        p.setPen(tg.textMuted);
        p.drawText(rect.adjusted(16, 28, -40, -6), Qt::AlignLeft | Qt::AlignVCenter, names.join(i18n::t("common.listSep")));
    }
    p.drawText(rect.adjusted(0, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("›"));
    p.setPen(tg.line);
    p.drawLine(rect.left() + 16, rect.bottom(), rect.right(), rect.bottom());
}

void VersionList::paintEmpty(QPainter& p, const QRect& rect) {
    const Tg& tg = TgX::tg(this);
    p.setPen(tg.textMuted);
    p.drawText(rect, Qt::AlignCenter, emptyText);
}

NoteHistoryPage::NoteHistoryPage(QString noteID, QWidget* parent)
    : Page(t("noteCollab.history"), "bg", parent), noteID_(std::move(noteID)), list_(new VersionList) {
    setObjectName(QStringLiteral("note-history-page"));
    list_->setFrameShape(QFrame::NoFrame);
    // Stands in the empty list while load runs; load replaces it with the error or the text for no
    // versions.
    list_->emptyText = QStringLiteral("…");
    bodyLayout()->addWidget(list_);
    connect(list_, &PaintedList::activated, this, [this](int row) { fenk::detach(open(row - 1), "note version"); });
    moments::Moments::I().peopleTick.watch(list_, [l = list_](int) { l->viewport()->update(); });
    fenk::detach(load(), "note versions");
}

// A failure leaves the versions empty, so the error appears as the list's empty text. Either way
// the list is laid out again and loaded is emitted, so that signal doesn't mean success.
QCoro::Task<> NoteHistoryPage::load() {
    Alive alive(this);
    try {
        auto loading = book::noteVersions(notebookBiz(), noteID_);
        const auto versions = co_await std::move(loading);
        if (!alive) co_return;
        QStringList people;
        for (const auto& v : versions) people << v.editors;
        if (!people.isEmpty()) moments::Moments::I().ensurePeople(people);
        list_->versions = versions;
        list_->emptyText = t("noteCollab.historyEmpty");
    } catch (const std::exception& e) {
        if (!alive) co_return;
        list_->emptyText = common::errText(e);
    }
    // Needed after versions is assigned: the row count follows from it, and with one version goes
    // from 0 to 2, the hint included.
    list_->changed();
    emit loaded();
}

QCoro::Task<> NoteHistoryPage::open(int index) {
    // Also catches the hint row, which would arrive here as -1.
    if (index < 0 || index >= list_->versions.size()) co_return;
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    Alive alive(this);
    auto route = nav->pushFor<bool>(new NoteVersionPage(noteID_, list_->versions[index]));
    const auto restored = co_await std::move(route);
    // A version page closed without a result counts as not restored, and the history stays open.
    if (alive && restored.value_or(false)) finish(true);
}

NoteVersionPage::NoteVersionPage(QString noteID, fenk::notes::NoteVersion version, QWidget* parent)
    : Page(noteLogTime(version.at), "bg", parent),
      noteID_(std::move(noteID)),
      version_(std::move(version)),
      restore_(new QPushButton(t("noteCollab.restore"))),
      error_(new QLabel(QStringLiteral("…"))),
      view_(new notes::NoteTextEdit) {
    setObjectName(QStringLiteral("note-version-page"));
    restore_->setObjectName(QStringLiteral("version-restore"));
    restore_->setFlat(true);
    restore_->hide();
    addBarAction(restore_);
    connect(restore_, &QPushButton::clicked, this, [this] { fenk::detach(restore(), "restore version"); });
    // One label serves as progress mark and error text. It shares the body with the view, and load
    // swaps the two once the content is there.
    error_->setAlignment(Qt::AlignCenter);
    view_->setReadOnly(true);
    view_->hide();
    bodyLayout()->addWidget(error_, 1);
    bodyLayout()->addWidget(view_, 1);
    fenk::detach(load(), "note version");
}

// While the version is still loading this gives the progress mark, not an empty string.
QString NoteVersionPage::errorText() const { return loaded_ ? QString() : error_->text(); }

QCoro::Task<> NoteVersionPage::load() {
    Alive alive(this);
    try {
        auto loading = book::noteVersion(notebookBiz(), noteID_, version_.id);
        const auto v = co_await std::move(loading);
        if (!alive) co_return;
        view_->setContent(fenk::notes::documentFromStoredText(v.delta));
        loaded_ = true;
        error_->hide();
        view_->show();
        restore_->show();
    } catch (const std::exception& e) {
        // A version that is gone stays gone: the text says so, nothing retries.
        if (alive) error_->setText(common::errText(e));
    }
    if (alive) emit stateChanged();
}

QCoro::Task<> NoteVersionPage::restore() {
    if (busy_) co_return;
    Alive alive(this);
    auto asking = common::confirm(this, t("noteCollab.restoreConfirm", {{"time", noteLogTime(version_.at)}}),
                                  {{}, t("noteCollab.restore"), false});
    // The wait stands first in the condition, so alive is read after the question was answered,
    // when the page may already be gone.
    if (!co_await std::move(asking) || !alive) co_return;
    // Set only after the yes, so a cancelled question leaves the button usable.
    busy_ = true;
    restore_->setEnabled(false);
    try {
        auto restoring = book::restoreNoteVersion(notebookBiz(), noteID_, version_.id);
        co_await std::move(restoring);
        if (!alive) co_return;
        common::toast(this, t("noteCollab.restored"));
        // The button stays disabled and busy_ stays set on this path, as the page is closing. Only
        // a failure gets to the lines below that allow another try.
        finish(true);
        co_return;
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
    if (!alive) co_return;
    busy_ = false;
    restore_->setEnabled(true);
}

}  // namespace fenk::ui::notebook

#include "moc_note_history_page.cpp"
