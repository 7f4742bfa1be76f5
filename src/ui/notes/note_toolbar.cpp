/*
 * Builds the row of formatting buttons for a note's text editor and turns clicks into edits of
 * that editor. The constructor registers each button with an attribute key, a value and whether it
 * works on lines; press() and refresh() both read that table, one to toggle the attribute, the
 * other to show whether the selection has it. No formatting state is kept here: it is read from
 * the editor's selection each time. Colours, links and tables ask in a dialog first, in coroutines
 * that check again that toolbar and editor can still be used before they change the note.
 */
#include "ui/notes/note_toolbar.h"

#include "services/i18n.h"
#include "ui/composer/emoji/emoji_face.h"
#include "ui/kit/modal.h"
#include "ui/notes/editor/note_table_dialog.h"
#include "ui/notes/editor/note_text_edit.h"
#include "ui/widgets/common.h"
#include "util/detach.h"
#include "util/json_safe.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace fenk::ui::notes {

// The list is both the row of swatches in the dialog and the set of answers pickColour() accepts,
// compared as exact text. Text in a colour taken off the list still lights the button, since
// refresh() only asks whether the attribute is a string.
const QStringList& noteTextColours() {
    static const QStringList colours{"#D32F2F", "#F57C00", "#FBC02D", "#388E3C",
                                     "#1976D2", "#7B1FA2", "#C2185B", "#757575"};
    return colours;
}

const QStringList& noteBackgroundColours() {
    static const QStringList colours{"#FFF59D", "#C8E6C9", "#BBDEFB", "#F8BBD0", "#FFE0B2", "#E1BEE7"};
    return colours;
}

std::optional<QString> noteLinkOf(const QString& typed) {
    QString text = typed.trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (!text.contains(QLatin1String("://"))) text.prepend(QLatin1String("https://"));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return std::nullopt;
    return url.toString();
}

namespace {

// A round swatch of one colour; background swatches show a black "A" on it.
class ColourSwatch : public QAbstractButton {
public:
    ColourSwatch(const QString& colour, bool background) : colour_(colour), background_(background) {
        setObjectName("color-" + colour);
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setToolTip(colour);
    }

protected:
    // The half pixel inset keeps the 1 px outline inside the widget: on 32 by 32 the ellipse runs
    // from 0.5 to 31.5 and its pen reaches exactly 0 and 32.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.setBrush(QColor::fromRgb(QColor(colour_).rgb()));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (background_) {
            p.setPen(QColor(0, 0, 0, 222));
            QFont f = font();
            f.setBold(true);
            p.setFont(f);
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("A"));
        }
    }

private:
    QString colour_;
    bool background_;
};

// Closes with the chosen colour, or with an empty string for the default button. pickColour()
// relies on the difference between that empty string, which removes the colour, and no answer at
// all, which changes nothing.
QWidget* colourDialog(bool background) {
    auto* frame = new QWidget;
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = new QLabel(i18n::t(background ? "notes.tb.background" : "notes.tb.color"));
    title->setObjectName("dialogTitle");
    title->setProperty("role", "headline");
    col->addWidget(title);
    col->addSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (const QString& colour : background ? noteBackgroundColours() : noteTextColours()) {
        auto* swatch = new ColourSwatch(colour, background);
        QObject::connect(swatch, &QAbstractButton::clicked, swatch, [swatch, colour] { ui::closeModal(swatch, colour); });
        row->addWidget(swatch);
    }
    row->addStretch(1);
    col->addLayout(row);
    col->addSpacing(8);
    auto* plain = new QPushButton(i18n::t("notes.tb.default"));
    plain->setObjectName("color-default");
    plain->setProperty("variant", "plain");
    plain->setAutoDefault(false);
    QObject::connect(plain, &QPushButton::clicked, plain, [plain] { ui::closeModal(plain, QString()); });
    col->addWidget(plain, 0, Qt::AlignLeft);
    return frame;
}

}  // namespace

NoteToolbar::NoteToolbar(NoteTextEdit* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setFixedHeight(46);
    // One row that scrolls sideways when the window is narrower than the buttons.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(this);
    area->setObjectName("note-toolbar-scroll");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->viewport()->setAutoFillBackground(false);
    outer->addWidget(area);
    auto* inner = new QWidget(area);
    inner->setObjectName("note-toolbar-row");
    area->setStyleSheet(QStringLiteral("#note-toolbar-scroll, #note-toolbar-scroll > QWidget, #note-toolbar-row "
                                       "{ background: transparent; }"));
    // Must be set before the first add(), which appends its button to this row.
    row_ = new QHBoxLayout(inner);
    auto* row = row_;
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    // An empty key makes a plain action: the button is not checkable and press() handles it by its
    // id.
    add("undo", QStringLiteral("↶"), "notes.tb.undo", {}, {}, false);
    add("redo", QStringLiteral("↷"), "notes.tb.redo", {}, {}, false);
    for (int level = 1; level <= 3; ++level)
        add(QStringLiteral("h%1").arg(level), QStringLiteral("H%1").arg(level), "notes.tb.h", "header", level, true);
    add("bold", QStringLiteral("B"), "notes.tb.bold", "bold", true, false);
    add("italic", QStringLiteral("I"), "notes.tb.italic", "italic", true, false);
    add("underline", QStringLiteral("U"), "notes.tb.underline", "underline", true, false);
    add("strike", QStringLiteral("S"), "notes.tb.strike", "strike", true, false);
    add("ol", QStringLiteral("1."), "notes.tb.ol", "list", "ordered", true);
    add("ul", QStringLiteral("•"), "notes.tb.ul", "list", "bullet", true);
    add("todo", QStringLiteral("☑"), "notes.tb.todo", "list", "unchecked", true);
    add("quote", QStringLiteral("❝"), "notes.tb.quote", "blockquote", true, true);
    add("codeBlock", QStringLiteral("{ }"), "notes.tb.codeBlock", "code-block", true, true);
    add("code", QStringLiteral("</>"), "notes.tb.code", "code", true, false);
    // A key with a null value means the value comes from a dialog; refresh() then lights the
    // button for any string under that key.
    add("color", QStringLiteral("A"), "notes.tb.color", "color", {}, false);
    add("background", QStringLiteral("🖍"), "notes.tb.background", "background", {}, false);
    add("link", QStringLiteral("🔗"), "notes.tb.link", "link", {}, false);
    add("picture", QStringLiteral("🖼"), "notes.tb.picture", {}, {}, false);
    add("table", QStringLiteral("▦"), "notes.tb.table", {}, {}, false);
    add("divider", QStringLiteral("―"), "notes.tb.divider", {}, {}, false);
    row->addStretch(1);
    // Comes after the row's layout is in place, because QScrollArea needs the widget's layout set
    // before it is handed over.
    area->setWidget(inner);
    // Moving the cursor can change the style under it, and a history change can switch undo and
    // redo on or off, so both bring the buttons up to date.
    connect(editor_, &NoteTextEdit::cursorPositionChanged, this, &NoteToolbar::refresh);
    connect(editor_, &NoteTextEdit::historyChanged, this, &NoteToolbar::refresh);
    refresh();
}

void NoteToolbar::add(const QString& id, const QString& text, const QString& tipKey, std::string key, Json value,
                      bool line) {
    // Starts as a child of the toolbar; adding it to row_ below moves it under the scrolled widget
    // that owns the layout.
    auto* b = new QToolButton(this);
    b->setObjectName("tb-" + id);
    // The three heading buttons share one text, so the level is appended from the id: "h2" adds
    // "2".
    b->setToolTip(i18n::t(tipKey) + (id.startsWith('h') && id.size() == 2 ? id.mid(1) : QString()));
    // Colour emoji faces come as pictures (ui::setEmojiFace); the rest are letters and symbols.
    if (text.toUcs4().constFirst() >= 0x1F000) {
        // A face drawn as a picture gives screen readers no text, so the tooltip set above serves
        // as the name.
        b->setAccessibleName(b->toolTip());
        ui::setEmojiFace(b, text, 16);
    } else {
        b->setText(text);
    }
    b->setAutoRaise(true);
    b->setCheckable(!key.empty());
    b->setMinimumSize(34, 34);
    QFont f = b->font();
    f.setBold(id == "bold" || id.startsWith('h'));
    f.setItalic(id == "italic");
    f.setUnderline(id == "underline");
    f.setStrikeOut(id == "strike");
    b->setFont(f);
    row_->addWidget(b);
    // The id is captured by value, as the parameter is a reference that ends with this call.
    connect(b, &QToolButton::clicked, this, [this, id] { press(id); });
    // Key and value are moved away here, so anything that reads them, such as setCheckable(), has
    // to stand above.
    buttons_.push_back({id, b, std::move(key), std::move(value), line});
}

// Dialog buttons return at once, and their coroutine sets focus and refreshes after a successful
// edit. The others fall through to the loop, which skips those without a key.
void NoteToolbar::press(const QString& id) {
    if (id == "undo") editor_->undo();
    else if (id == "redo") editor_->redo();
    else if (id == "divider") editor_->insertEmbed(Json{{"divider", true}});
    else if (id == "picture" && onPicture) onPicture();
    else if (id == "color" || id == "background") return fenk::detach(pickColour(id == "background"), "note colour");
    else if (id == "link") return fenk::detach(pickLink(), "note link");
    else if (id == "table") return fenk::detach(pickTable(), "note table");
    for (const Button& b : buttons_) {
        if (b.id != id || b.key.empty() || b.value.is_null()) continue;
        const Json style = editor_->selectionStyle();
        const Json& current = jsafe::member(style, b.key);
        bool on = current == b.value;
        if (id == "todo") on = current == "unchecked" || current == "checked";
        const Json attrs{{b.key, on ? Json() : b.value}};
        if (b.line) editor_->formatLines(attrs);
        else editor_->formatText(attrs);
    }
    // The click took effect on the button too, flipping a checkable one by itself; refresh() sets
    // it from the real style again.
    editor_->setFocus();
    refresh();
}

// Safe to call from the editor's signals: setChecked() does not emit clicked, so it never leads
// back into press().
void NoteToolbar::refresh() {
    const Json style = editor_->selectionStyle();
    for (const Button& b : buttons_) {
        if (b.id == "undo") b.button->setEnabled(editor_->canUndo());
        else if (b.id == "redo") b.button->setEnabled(editor_->canRedo());
        if (b.key.empty()) continue;
        const Json& current = jsafe::member(style, b.key);
        if (b.value.is_null()) {
            b.button->setChecked(current.is_string());
            continue;
        }
        b.button->setChecked(b.id == "todo" ? (current == "unchecked" || current == "checked") : current == b.value);
    }
}

QCoro::Task<> NoteToolbar::pickColour(bool background) {
    QPointer<NoteToolbar> self(this);
    auto asking = ui::showDialog<QString>(this, colourDialog(background));
    const std::optional<QString> answer = co_await std::move(asking);
    // The toolbar may be destroyed while the dialog is open, so self is tested before any member
    // is touched. It may also have been hidden, or the editor made read-only, in the meantime.
    if (!self || !answer || !isVisible() || editor_->isReadOnly()) co_return;
    const std::string key = background ? "background" : "color";
    const QStringList& allowed = background ? noteBackgroundColours() : noteTextColours();
    if (!answer->isEmpty() && !allowed.contains(*answer)) co_return;
    // Null removes the attribute: an empty answer sends {"color": null}, a swatch sends for
    // example {"color": "#1976D2"}.
    editor_->formatText(Json{{key, answer->isEmpty() ? Json() : Json(answer->toStdString())}});
    editor_->setFocus();
    refresh();
}

QCoro::Task<> NoteToolbar::pickLink() {
    QPointer<NoteToolbar> self(this);
    const Json style = editor_->selectionStyle();
    const Json& current = jsafe::member(style, "link");
    // The prompt starts with the selection's present link, so it can be corrected, or emptied to
    // remove it.
    const QString initial = current.is_string() ? QString::fromStdString(current.get<std::string>()) : QString();
    auto asking = common::prompt(this, i18n::t("notes.tb.link"), 2000, {.hint = i18n::t("notes.linkPh"), .initial = initial});
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self || !answer || !isVisible() || editor_->isReadOnly()) co_return;
    if (answer->isEmpty()) {
        editor_->formatText(Json{{"link", Json()}});
        refresh();
        co_return;
    }
    const std::optional<QString> link = noteLinkOf(*answer);
    if (!link) {
        common::toast(this, i18n::t("notes.linkInvalid"));
        co_return;
    }
    // Read after the prompt has closed, so the edit goes to the selection as it is now.
    const auto sel = editor_->selectionRange();
    if (sel && sel->length > 0) {
        editor_->formatText(Json{{"link", link->toStdString()}});
    } else {
        // Without a selection the link goes before the document's last character: length 12 gives
        // position 11, and an empty document gives 0 rather than -1.
        const qint64 at = sel ? sel->index : std::max<qint64>(0, editor_->documentLength() - 1);
        fenk::notes::Delta change;
        change.retain(at);
        change.insert(*link, Json{{"link", link->toStdString()}});
        editor_->applyLocal(change);
        editor_->selectRange(at + link->size(), 0);
    }
    editor_->setFocus();
    refresh();
}

QCoro::Task<> NoteToolbar::pickTable() {
    QPointer<NoteToolbar> self(this);
    // The table editor opens with two rows of two empty cells, and nothing enters the note until
    // it returns rows.
    auto asking = editNoteTable(this, {{QString(), QString()}, {QString(), QString()}});
    const std::optional<TableRows> rows = co_await std::move(asking);
    // Cancelled, or removed before it was ever inserted: nothing to add.
    if (!self || !rows || rows->isEmpty() || !isVisible() || editor_->isReadOnly()) co_return;
    editor_->insertEmbed(tableEmbed(*rows));
    editor_->setFocus();
    refresh();
}

}  // namespace fenk::ui::notes

#include "moc_note_toolbar.cpp"
