/*
 * Shows a note's tags as a row of chips and asks for a new tag in a dialog. The row changes no
 * tags itself: a click only emits a signal, and the chips follow when setTags is called with the
 * new list. askNoteTag opens the dialog and loads the known tags beside it, so typing works before
 * they arrive. Both the arrival of those tags and each edit of the text lead to rebuild, which
 * filters them through tagSuggestions. A suggestion, done or cancel closes the modal, and that
 * result is what askNoteTag returns.
 */
#include "ui/notes/tags/note_tags.h"

#include "notes/book/note_records.h"
#include "notes/book/note_requests.h"
#include "services/i18n.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/widgets/flow_layout.h"
#include "util/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace fenk::ui::notes {

namespace {

constexpr int kMaxSuggestions = 20;

QPushButton* tagChip(const QString& name, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setProperty("variant", "chip");
    b->setCursor(Qt::PointingHandCursor);
    // Qt lets Enter press an auto-default button in a QDialog. With it off, Enter in the text
    // field is left to returnPressed.
    b->setAutoDefault(false);
    return b;
}

QPushButton* dialogAction(const QString& name, const QString& text, const char* variant) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setProperty("variant", variant);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

NoteTagsRow::NoteTagsRow(QWidget* parent) : QWidget(parent) {
    setObjectName("note-tags");
    flow_ = new FlowLayout(this, 6, 4);
    flow_->setContentsMargins(16, 2, 16, 6);
    hide();
}

void NoteTagsRow::setTags(const QStringList& tags, bool changeable) {
    // built_ lets the first call through even when it brings the starting values, no tags and not
    // changeable.
    if (built_ && tags == tags_ && changeable == changeable_) return;
    built_ = true;
    tags_ = tags;
    changeable_ = changeable;
    flow_->clear();
    for (const QString& tag : tags_) {
        // A chip that may be changed carries its remove mark and removes the tag.
        auto* chip = tagChip(QStringLiteral("note-tag-") + tag,
                             QLatin1Char('#') + tag + (changeable ? QStringLiteral("  ✕") : QString()));
        if (changeable) {
            chip->setToolTip(i18n::t("common.delete"));
            // The tag is captured by value, since the loop's reference means nothing by the time
            // of a click.
            connect(chip, &QPushButton::clicked, this, [this, tag] { emit removeRequested(tag); });
        } else {
            // A chip that can't be changed stays enabled, so it keeps its normal look, but takes
            // no focus and shows no hand.
            chip->setCursor(Qt::ArrowCursor);
            chip->setFocusPolicy(Qt::NoFocus);
        }
        flow_->addWidget(chip);
    }
    // At nine tags the add chip is still offered, at ten it is gone. This only limits the offer: a
    // longer list passed to setTags is shown whole.
    if (changeable && tags_.size() < kMaxNoteTags) {
        auto* add = tagChip(QStringLiteral("note-tag-add"), i18n::t("noteShare.tagAdd"));
        add->setProperty("variant", "text");  // in the accent colour
        connect(add, &QPushButton::clicked, this, &NoteTagsRow::addRequested);
        flow_->addWidget(add);
    }
    setVisible(!tags_.isEmpty() || changeable);
    updateGeometry();
}

QString tagQuery(const QString& typed) {
    // " ##Tea " is trimmed to "##Tea", loses both marks and ends as "tea". Text made of marks
    // alone gives an empty query.
    QString q = typed.trimmed();
    while (q.startsWith(QLatin1Char('#')) || q.startsWith(QChar(0xFF03))) q.remove(0, 1);
    return q.toLower();
}

QStringList tagSuggestions(const QStringList& known, const QStringList& current, const QString& typed) {
    const QString query = tagQuery(typed);
    QStringList out;
    for (const QString& tag : known) {
        // The limit counts accepted tags, not those looked at, so skipped ones don't use up
        // places.
        if (out.size() >= kMaxSuggestions) break;
        if (current.contains(tag, Qt::CaseInsensitive)) continue;
        // The query is already lower case, so only the tag is lowered here: "ea" keeps "Tea". An
        // empty query lets each remaining tag through.
        if (!query.isEmpty() && !tag.toLower().contains(query)) continue;
        out.append(tag);
    }
    return out;
}

NoteTagDialog::NoteTagDialog(QStringList current, QWidget* parent) : QWidget(parent), current_(std::move(current)) {
    setObjectName("note-tag-dialog");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = new QLabel(i18n::t("noteShare.tagDialogTitle"));
    title->setObjectName("dialogTitle");
    title->setProperty("role", "headline");
    col->addWidget(title);
    col->addSpacing(14);
    auto* field = new QHBoxLayout;
    field->setSpacing(4);
    auto* hash = new QLabel(QStringLiteral("#"));
    hash->setProperty("role", "muted");
    field->addWidget(hash);
    input_ = new QLineEdit;
    input_->setObjectName("note-tag-input");
    input_->setPlaceholderText(i18n::t("noteShare.tagPh"));
    input_->setMaxLength(20);
    field->addWidget(input_, 1);
    col->addLayout(field);
    chips_ = new QWidget;
    chips_->setObjectName("note-tag-suggestions");
    flow_ = new FlowLayout(chips_, 6, 6);
    flow_->setContentsMargins(0, 10, 0, 0);
    col->addWidget(chips_);
    col->addSpacing(18);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    actions->addStretch(1);
    auto* cancel = dialogAction("note-tag-cancel", i18n::t("common.cancel"), "plain");
    auto* ok = dialogAction("note-tag-ok", i18n::t("common.done"), "text");
    actions->addWidget(cancel);
    actions->addWidget(ok);
    col->addLayout(actions);
    // The empty result is what tells the waiting caller that no tag was chosen.
    connect(cancel, &QPushButton::clicked, this, [this] { ui::closeModal(this, {}); });
    connect(ok, &QPushButton::clicked, this, &NoteTagDialog::done);
    connect(input_, &QLineEdit::returnPressed, this, &NoteTagDialog::done);
    connect(input_, &QLineEdit::textChanged, this, &NoteTagDialog::rebuild);
    setMinimumWidth(320);
    rebuild();
}

void NoteTagDialog::setKnown(QStringList known) {
    known_ = std::move(known);
    rebuild();
}

void NoteTagDialog::rebuild() {
    const QStringList next = tagSuggestions(known_, current_, input_->text());
    // An edit that leaves the suggestions as they were keeps the existing chips. The count is
    // compared too, so the chips in the layout must match shown_ before the work is skipped.
    if (next == shown_ && flow_->count() == shown_.size()) return;
    shown_ = next;
    flow_->clear();
    for (const QString& tag : shown_) {
        auto* chip = tagChip(QStringLiteral("note-tag-suggest-") + tag, QLatin1Char('#') + tag);
        // A known tag is returned exactly as it stands. Only typed text goes through done and its
        // cleaning.
        connect(chip, &QPushButton::clicked, this, [this, tag] { ui::closeModal(this, tag); });
        flow_->addWidget(chip);
    }
    chips_->setVisible(!shown_.isEmpty());
    // The dialog grows or shrinks with the chips once they are laid out.
    QTimer::singleShot(0, this, [this] {
        if (auto* route = ui::ModalRoute::of(this)) route->place();
    });
}

void NoteTagDialog::done() {
    const QStringList cleaned = fenk::notes::cleanNoteTags({input_->text()});
    if (cleaned.isEmpty()) return;
    ui::closeModal(this, cleaned.first());
}

QCoro::Task<std::optional<QString>> askNoteTag(const QWidget* context, api::BizApi* biz, QStringList current) {
    // Checked before the dialog is made, so that none is left without an owner when there is no
    // overlay to show it.
    if (!ui::Overlay::of(context)) co_return std::nullopt;
    auto* dialog = new NoteTagDialog(std::move(current));
    QPointer<NoteTagDialog> alive(dialog);
    // The dialog and the api are handed to the coroutine as parameters, which are copied into its
    // frame. Lambda captures would live in the temporary lambda object and be gone after the first
    // suspension.
    if (biz) {
        // The user's known tags, once per opening; without them typing still works.
        fenk::detach([](QPointer<NoteTagDialog> d, api::BizApi* api) -> QCoro::Task<> {
            QStringList known;
            try {
                auto loading = fenk::notes::book_requests::noteTags(*api);
                known = co_await std::move(loading);
            } catch (...) {
                co_return;
            }
            // The dialog may have been closed while the request ran. The QPointer is then null and
            // the answer is dropped.
            if (d) d->setKnown(known);
        }(alive, biz), "note tags");
    }
    auto asking = ui::showDialog<QString>(context, dialog, {.maxWidth = 400 + 48});
    // A QCoro task starts running when it is called, so showDialog has already begun here and the
    // field can take the focus before the await below waits for the answer.
    if (alive) alive->input()->setFocus(Qt::PopupFocusReason);
    co_return co_await std::move(asking);
}

}  // namespace fenk::ui::notes

#include "moc_note_tags.cpp"
