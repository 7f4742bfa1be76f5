/*
 * Shows the chosen items as tiles and rows with an optional caption field, and turns the user's
 * decision into a modal result. The widget works on items_, its own copy of the list; remove() and
 * edit() change that copy and call rebuild(), which recreates the tiles because their buttons
 * capture list positions. Caption edits run through one limiter that rewrites the text and guards
 * itself against re-entry. send() and schedule() end the dialog with a SendChoice, while
 * cancelling or removing the last item ends it with no value. The free functions open the dialog,
 * turn images upright and edit a single caption with the same field and limiter.
 */
#include "ui/composer/attach/send_preview.h"

#include "media/media_rules.h"
#include "media/temp_path.h"
#include "media/upright.h"
#include "services/i18n.h"
#include "ui/composer/attach/caption_limit.h"
#include "ui/composer/attach/preview_tiles.h"
#include "ui/composer/composer_keys.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/scheduled/schedule_time.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>

namespace fenk::ui {

namespace {

// The send button: a right click offers the schedule menu when there is one.
class PreviewSendButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // May be left empty; the handler then does nothing. It receives screen coordinates, ready for
    // placing a menu.
    std::function<void(QPoint globalPos)> onSecondary;
protected:
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (onSecondary) onSecondary(e->globalPos());
        // Accepted even without a handler, so the right click does not travel on to the parent
        // widget.
        e->accept();
    }
};

// Builds a field without a parent; the layout it is added to gives it one. Its height may move
// between one line and maxLines lines plus 14 pixels: with a line spacing of 20 and maxLines 5
// that is 34 to 114, and longer text scrolls.
QPlainTextEdit* captionField(const QString& name, int maxLines) {
    auto* f = new QPlainTextEdit;
    f->setObjectName(name);
    f->setPlaceholderText(i18n::t("chat.caption.placeholder"));
    // Tab moves to the next control instead of typing a tab character into the caption.
    f->setTabChangesFocus(true);
    f->setFont(uiFont(14));
    const int line = f->fontMetrics().lineSpacing();
    f->setMinimumHeight(line + 14);
    f->setMaximumHeight(line * maxLines + 14);
    return f;
}

// Keeps the field within the caption limit; lastText is what it held before.
void applyCaptionLimit(QPlainTextEdit* field, QString& lastText, bool& busy) {
    // setPlainText() below emits textChanged at once, which leads back here. The flag ends that
    // inner call; without it the rewritten text would be handled as another user edit.
    if (busy) return;
    const QString now = field->toPlainText();
    // Gets both the old and the new text, so lastText has to match what the field held before this
    // change.
    const auto edit = caption_limit::formatEdit(lastText, now);
    if (edit.text != now) {
        busy = true;
        // Read before setPlainText(), which puts the cursor back at the start. A negative caret
        // from formatEdit means that the user's own position is kept.
        const int caret = edit.caret >= 0 ? edit.caret : field->textCursor().position();
        field->setPlainText(edit.text);
        QTextCursor c = field->textCursor();
        // The rewritten text can be shorter than the old caret position, and QTextCursor refuses a
        // position beyond the end. A caret of 12 in a text cut to 10 lands on 10.
        c.setPosition(std::min<int>(caret, int(edit.text.size())));
        field->setTextCursor(c);
        busy = false;
    }
    // Stored on every completed pass, changed or not, as the starting point for the next edit.
    lastText = edit.text;
}

}  // namespace

// args_ is declared before items_, so the list is copied from the member that has already taken
// over the arguments, not from the moved-from parameter. Everything rebuild() touches must exist
// before the call near the end of this constructor.
SendPreview::SendPreview(SendPreviewArgs args, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), items_(args_.items) {
    setObjectName("sendPreview");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* stripScroll = new QScrollArea;
    stripScroll->setObjectName("previewStrip");
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setFixedHeight(96 + 14);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content widget follow the size of the scroll area; its row layout then places the
    // tiles inside it.
    stripScroll->setWidgetResizable(true);
    strip_ = new QWidget;
    stripRow_ = new QHBoxLayout(strip_);
    stripRow_->setContentsMargins(0, 0, 0, 0);
    stripRow_->setSpacing(8);
    stripScroll->setWidget(strip_);
    col->addWidget(stripScroll);

    gap_ = new QWidget;
    gap_->setFixedHeight(8);
    col->addWidget(gap_);

    auto* fileScroll = new QScrollArea;
    fileScroll->setObjectName("previewFiles");
    fileScroll->setFrameShape(QFrame::NoFrame);
    fileScroll->setWidgetResizable(true);
    fileScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    files_ = new QWidget;
    fileRows_ = new QVBoxLayout(files_);
    fileRows_->setContentsMargins(0, 0, 0, 0);
    fileRows_->setSpacing(2);
    fileScroll->setWidget(files_);
    col->addWidget(fileScroll);

    // Without a caption input_ and left_ stay null, so other methods test input_ before using
    // either of them.
    if (args_.allowCaption) {
        col->addSpacing(10);
        input_ = captionField("caption-input", 5);
        // The starting caption is fitted first and remembered as the last text, so that the first
        // real edit is compared with what the field shows.
        lastCaption_ = caption_limit::fit(args_.caption);
        input_->setPlainText(lastCaption_);
        input_->moveCursor(QTextCursor::End);
        input_->installEventFilter(this);
        // Connected after the text is set: onCaptionEdited() writes to left_, which is created
        // just below. The first count is made by rebuild().
        connect(input_, &QPlainTextEdit::textChanged, this, &SendPreview::onCaptionEdited);
        col->addWidget(input_);
        left_ = new QLabel;
        left_->setObjectName("caption-left");
        left_->setProperty("role", "muted");
        left_->setFont(uiFont(12));
        left_->setAlignment(Qt::AlignRight);
        col->addWidget(left_);
    }

    col->addSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(i18n::t("common.cancel"));
    cancel->setObjectName("preview-cancel");
    cancel->setProperty("variant", "plain");
    // Inside a QDialog a push button is auto-default, and Enter could press it. Enter is meant to
    // be decided by eventFilter().
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { closeModal(this, {}); });
    auto* send = new PreviewSendButton;
    send->setObjectName("preview-send");
    send->setProperty("variant", "text");
    send->setAutoDefault(false);
    send->onSecondary = [this](QPoint at) {
        // Checked at the moment of the click, since the item list can have changed since the
        // button was made.
        if (!schedulable()) return;
        // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
        // kept in the coroutine's frame, whereas captures would vanish with the temporary lambda
        // at the first suspension.
        launch(this, [](SendPreview* self, QPoint global) -> QCoro::Task<> {
            Alive alive(self);
            auto asking = scheduled_messages::showScheduleMenu(self, global);
            const bool chosen = co_await std::move(asking);
            // The preview can be closed while the menu is open, so alive is tested before self is
            // touched.
            if (alive && chosen) self->schedule();
        }(this, at));
    };
    send_ = send;
    connect(send_, &QPushButton::clicked, this, &SendPreview::send);
    buttons->addWidget(cancel);
    buttons->addWidget(send_);
    col->addLayout(buttons);
    // Fills the tiles, the button text and the caption count, and therefore comes after all
    // widgets have been created.
    rebuild();
    if (input_) input_->setFocus(Qt::OtherFocusReason);
}

// Gives an empty string both for a blank caption and when there is no field.
QString SendPreview::caption() const {
    return input_ ? input_->toPlainText().trimmed() : QString();
}

// All four conditions are needed: both flags, a function that asks for the time, and at least one
// item.
bool SendPreview::schedulable() const {
    return args_.allowSchedule && args_.allowCaption && args_.askTime && !items_.isEmpty();
}

// Runs on each text change and at the end of rebuild(). The limiter comes first, so the count is
// taken from the text that stays in the field.
void SendPreview::onCaptionEdited() {
    applyCaptionLimit(input_, lastCaption_, formatting_);
    const int left = caption_limit::kMax - caption_limit::codePoints(input_->toPlainText());
    // The counter appears only near the limit: with 101 left it is hidden, with 100 it shows.
    left_->setVisible(left <= 100);
    left_->setText(i18n::t("chat.caption.left", {{"n", QString::number(left)}}));
}

// Throws away all tiles and rows and makes them anew from items_. It must follow every change to
// the list, because each button holds the index its item had when the button was made.
void SendPreview::rebuild() {
    for (auto* row : {static_cast<QLayout*>(stripRow_), static_cast<QLayout*>(fileRows_)}) {
        // takeAt() hands the layout item over, so it is deleted here; the closing stretch has no
        // widget and only its item goes.
        while (QLayoutItem* item = row->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                // This can run from inside a click on one of these very tiles, so the widget is
                // only marked for deletion. It is hidden at once because it stays a child until
                // the event loop deletes it.
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
    }
    int media = 0;
    int files = 0;
    for (int i = 0; i < items_.size(); ++i) {
        const SendItem& item = items_[i];
        if (item.kind == SendKind::file) {
            auto* row = preview_tiles::fileRow(item, i, [this, i] { remove(i); });
            fileRows_->addWidget(row);
            ++files;
        } else {
            // Pictures get an edit button only where a picture editor exists.
            std::function<void()> onEdit;
            // Left empty when no editor was supplied, and the tile receives the empty function.
            if (args_.onEdit) onEdit = [this, i] { edit(i); };
            auto* tile = preview_tiles::mediaTile(item, i, [this, i] { remove(i); }, std::move(onEdit));
            stripRow_->addWidget(tile);
            ++media;
        }
    }
    stripRow_->addStretch(1);
    fileRows_->addStretch(1);
    // QScrollArea puts its content into a viewport, so the scroll area itself is two parents up.
    strip_->parentWidget()->parentWidget()->setVisible(media > 0);
    auto* fileScroll = files_->parentWidget()->parentWidget();
    fileScroll->setVisible(files > 0);
    const int rowH = 56;
    const int windowH = window() ? window()->height() : 720;
    // The list takes 58 pixels a row, up to 30 percent of the window height but with room for at
    // least 56. In a window 1000 pixels high, 5 rows get 290, while 6 rows would need 348 and
    // scroll within 300.
    fileScroll->setFixedHeight(std::min(files * (rowH + 2), std::max(rowH, int(windowH * 0.3))));
    gap_->setVisible(media > 0 && files > 0);
    send_->setText(items_.size() == 1 ? i18n::t("chat.caption.send")
                                      : i18n::t("chat.caption.sendN", {{"n", QString::number(items_.size())}}));
    send_->setEnabled(!items_.isEmpty());
    if (input_) onCaptionEdited();
}

void SendPreview::remove(int index) {
    // Ignores an index that no longer fits the list.
    if (index < 0 || index >= items_.size()) return;
    items_.removeAt(index);
    if (items_.isEmpty()) {
        // The dialog closes with no value, just as after Cancel, so there is nothing left to
        // rebuild.
        closeModal(this, {});
        return;
    }
    rebuild();
}

void SendPreview::edit(int index) {
    if (!args_.onEdit || index < 0 || index >= items_.size()) return;
    // The path is passed by value next to the index: the list can change while the editor is open,
    // and the pair later shows whether the item is still the same one.
    launch(this, [](SendPreview* self, int i, QString path) -> QCoro::Task<> {
        Alive alive(self);
        std::optional<QString> edited;
        try {
            auto editing = self->args_.onEdit(path);
            edited = co_await std::move(editing);
        } catch (...) {
            // A failing editor leaves the item as it was.
        }
        // The result is dropped if the preview has gone, the editor gave nothing, or position i
        // now holds another path. Removing item 0 while item 1 is being edited moves it to 0, so
        // the path test at 1 fails and no other picture is overwritten.
        if (!alive || !edited || i >= self->items_.size() || self->items_[i].path != path) co_return;
        self->items_[i] = self->items_[i].withPath(*edited);
        self->rebuild();
    }(this, index, items_[index].path));
}

void SendPreview::send() {
    if (items_.isEmpty()) return;
    // An empty time marks the choice as one to send now; schedule() passes the chosen time in the
    // same place.
    closeModal(this, SendChoice{items_, caption(), std::nullopt});
}

void SendPreview::schedule() {
    // Tests only what it needs to run; the two allow flags are tested by schedulable() before the
    // menu is offered.
    if (items_.isEmpty() || !args_.askTime) return;
    launch(this, [](SendPreview* self) -> QCoro::Task<> {
        Alive alive(self);
        auto asking = self->args_.askTime(self);
        const std::optional<QDateTime> at = co_await std::move(asking);
        // Items and caption are read after the wait, so changes made while the time was being
        // chosen are included. The list is tested again for the same reason.
        if (!alive || !at || self->items_.isEmpty()) co_return;
        closeModal(self, SendChoice{self->items_, self->caption(), at});
    }(this));
}

bool SendPreview::eventFilter(QObject* watched, QEvent* event) {
    // Remembers whether an input method holds unfinished text, because a key event does not tell.
    // The event itself goes on to the field through the call below.
    if (watched == input_ && event->type() == QEvent::InputMethod)
        input_->setProperty("composing", !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty());
    if (watched != input_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    composer_keys::KeyFlags flags;
    flags.composing = input_->property("composing").toBool();
    // Only a field without any characters counts as empty here; spaces are not trimmed.
    flags.empty = input_->toPlainText().isEmpty();
    flags.shift = e->modifiers() & Qt::ShiftModifier;
    flags.alt = e->modifiers() & Qt::AltModifier;
    flags.ctrl = e->modifiers() & Qt::ControlModifier;
    flags.meta = e->modifiers() & Qt::MetaModifier;
    switch (composer_keys::composerKeyFor(e->key(), flags)) {
    case composer_keys::ComposerKey::send:
        send();
        // Returning true swallows the key, so that the field does not also insert a line break.
        return true;
    case composer_keys::ComposerKey::newline: {
        QTextCursor c = input_->textCursor();
        const QString now = input_->toPlainText();
        // Works out the text as it would be with the selection replaced. In "hello world" with the
        // space selected it is "hello\nworld", the same length, so the break is accepted even at
        // the limit. When there is no room the key is swallowed and the text stays.
        const QString next = now.left(c.selectionStart()) + '\n' + now.mid(c.selectionEnd());
        if (caption_limit::codePoints(next) <= caption_limit::kMax) c.insertText(QStringLiteral("\n"));
        return true;
    }
    default:
        return false;
    }
}

namespace send_preview {

// Creates the view without a parent and leaves placing it to showDialog. The arguments are moved
// in, since the view keeps them for its whole life.
QCoro::Task<std::optional<SendChoice>> showSendPreview(const QWidget* context, SendPreviewArgs args) {
    auto* view = new SendPreview(std::move(args));
    ModalOptions options;
    options.maxWidth = 520;
    auto shown = showDialog<SendChoice>(context, view, options);
    co_return co_await std::move(shown);
}

// Takes the list by value: the loop's references point into the coroutine's own copy, which
// outlives each wait. Items are handled one after another, which keeps the order.
QCoro::Task<QList<SendItem>> uprightItems(QList<SendItem> items) {
    QList<SendItem> out;
    for (const SendItem& item : items) {
        if (item.kind != SendKind::image) {
            out << item;
            continue;
        }
        auto turning = upright::uprightImage(item.path, [](const QString& ext) { return media::tempPath(ext); });
        const QString path = co_await std::move(turning);
        out << item.withPath(path);
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> editCaption(const QWidget* context, QString caption) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(i18n::t("chat.caption.editTitle"));
    title->setProperty("role", "headline");
    col->addWidget(title);
    col->addSpacing(12);
    auto* field = captionField("caption-edit-input", 6);
    field->setMinimumWidth(420);
    // Set before the limiter is connected, so filling in the existing caption is not treated as an
    // edit.
    field->setPlainText(caption);
    field->moveCursor(QTextCursor::End);
    // Context object for the connection; as a child of the field it goes when the field goes, and
    // the connection with it.
    auto* state = new QObject(field);
    // A lambda's copied captures are const, and the limiter has to change both values, so they are
    // held through shared pointers that live as long as the connection.
    auto last = std::make_shared<QString>(caption);
    auto busy = std::make_shared<bool>(false);
    QObject::connect(field, &QPlainTextEdit::textChanged, state, [field, last, busy] {
        applyCaptionLimit(field, *last, *busy);
    });
    col->addWidget(field);
    col->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(i18n::t("common.cancel"));
    cancel->setObjectName("caption-edit-cancel");
    cancel->setProperty("variant", "plain");
    auto* save = new QPushButton(i18n::t("common.save"));
    save->setObjectName("caption-edit-save");
    save->setProperty("variant", "text");
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeModal(cancel, {}); });
    QObject::connect(save, &QPushButton::clicked, save,
                     [save, field] { closeModal(save, field->toPlainText().trimmed()); });
    row->addWidget(cancel);
    row->addWidget(save);
    col->addLayout(row);
    ModalOptions options;
    options.maxWidth = 480;
    auto shown = showDialog<QString>(context, box, options);
    // Comes after the dialog has been opened but before the wait; once the wait is over the dialog
    // has its result.
    field->setFocus(Qt::OtherFocusReason);
    co_return co_await std::move(shown);
}

}  // namespace send_preview
}  // namespace fenk::ui

#include "moc_send_preview.cpp"
