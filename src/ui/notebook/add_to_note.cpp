/*
 * Copies chat messages into a note, new or existing. addMessagesToNote runs the whole path: clipOf
 * reduces each message to a NoteClip or drops it, AddToNoteSheet lets the user pick a note,
 * buildNoteContent turns the clips into delta ops, plain text, a title and a thumbnail, and a
 * request creates or extends the note. A NoteSnackBar then offers to open it. The sheet reloads
 * its list as the search text changes and closes with a NoteSummary, whose empty id stands for a
 * new note.
 */
#include "ui/notebook/add_to_note.h"

#include "api/origin.h"
#include "api/reply_reader.h"
#include "im/kinds/burn_rules.h"
#include "im/kinds/im_message_rules.h"
#include "im/kinds/rich.h"
#include "im/session/im.h"
#include "imsdk/im_types.h"
#include "media/media_rules.h"
#include "notes/book/note_requests.h"
#include "notes/delta/note_document.h"
#include "notes/live/live_requests.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/notebook/notebook_env.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/notebook/notes_list_rules.h"
#include "ui/notes/note_editor_page.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "util/detach.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace fenk::ui::notebook {

using fenk::notes::NoteSummary;
using i18n::t;
namespace book = fenk::notes::book_requests;

namespace {

constexpr int kSearchPauseMs = 300;

// Gives an empty string for a missing or non-string value and for an address safeMediaUrl refuses;
// callers take empty as "no address".
QString safeUrl(const Json& elem, const char* key) {
    const Json& url = api::member(elem, key);
    if (!url.is_string()) return {};
    return media::safeMediaUrl(QString::fromStdString(url.get<std::string>())).value_or(QString());
}

QString pictureUrl(const imsdk::ImMessage& m) {
    const Json elem = m.pictureElem();
    // The order matters: the big picture serves only when the source picture has no usable
    // address.
    for (const char* key : {"sourcePicture", "bigPicture"}) {
        const QString url = safeUrl(api::member(elem, key), "url");
        if (!url.isEmpty()) return url;
    }
    return {};
}

QString elemText(const Json& elem, const char* key) {
    const Json& v = api::member(elem, key);
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Appends one paragraph to a delta: the text op, then a separate newline op. The attributes go on
// the text alone, because in a delta the attributes of a newline format the whole line. One
// trailing newline is dropped, so "a\n" gives "a" and "\n" without an extra blank line. Empty text
// leaves just the newline op.
void line(Json& ops, QString text, Json attributes = nullptr) {
    text = fenk::notes::normalizedLineBreaks(std::move(text));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    Json op = {{"insert", text.toStdString()}};
    if (!attributes.is_null()) op["attributes"] = std::move(attributes);
    if (!text.isEmpty()) ops.push_back(std::move(op));
    ops.push_back({{"insert", "\n"}});
}

// A file's shown name: its own, else the last segment of its address.
QString fileLabel(const NoteClip& c) {
    if (!c.name.isEmpty()) return c.name;
    // Empty parts are skipped, so a path such as "/a/b.pdf/" still yields "b.pdf"; an address with
    // no path segment at all is shown whole.
    const QStringList parts = QUrl(c.url).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return c.url;
    return QUrl::fromPercentEncoding(parts.last().toUtf8());
}

// The label starts without a parent; the layout it is put into gives it one, and with that an
// owner.
QLabel* label(const QString& text, const QColor& color, int px, bool bold = false) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;%3")
                         .arg(color.name(QColor::HexArgb))
                         .arg(px)
                         .arg(bold ? QStringLiteral(" font-weight: 600;") : QString()));
    return l;
}

// "Added to the note" with an action that opens it; it stays until used,
// dismissed or replaced.
class NoteSnackBar : public QWidget {
public:
    NoteSnackBar(QWidget* host, QString noteID, QPointer<Navigator> nav) : QWidget(host) {
        setObjectName(QStringLiteral("note-snack"));
        setAttribute(Qt::WA_StyledBackground);
        const Tg& tg = TgX::tg(host);
        setStyleSheet(QStringLiteral("#note-snack { background: %1; border-radius: 8px; }")
                          .arg(tg.textMain.name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 8, 6);
        auto* text = label(t("noteShare.added"), tg.bg, 14);
        text->setObjectName(QStringLiteral("note-snack-text"));
        row->addWidget(text, 1);
        auto* open = new QPushButton(t("noteShare.open"));
        open->setObjectName(QStringLiteral("note-snack-open"));
        open->setFlat(true);
        open->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; border: none; padding: 6px 10px;")
                                .arg(mixColor(tg.accent, tg.bg, 0.35).name()));
        row->addWidget(open);
        QObject::connect(open, &QPushButton::clicked, this, [this, noteID, nav] {
            // The bar may outlive the navigator it was opened from; the button then just closes
            // the bar.
            if (nav) nav->push(new ui::notes::NoteEditorPage(editorEnv(), noteID));
            hide();
            deleteLater();
        });
        // The bar is not in a layout of its host, so it follows the host's size through this
        // filter. The filter returns false to let the host handle its own events as usual.
        host->installEventFilter(this);
        place();
    }

    static ui::notes::NoteEditorEnv editorEnv() {
        // A hook that is set supplies the whole environment, and the notebook's own service and
        // user are then not consulted.
        if (auto& hook = ui::notes::NoteEditorPage::envHook()) return hook();
        ui::notes::NoteEditorEnv env;
        env.biz = &notebookBiz();
        env.me = notebookMe();
        return env;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) place();
        return false;
    }

private:
    void place() {
        const QWidget* host = parentWidget();
        // Leaves 12 px at each side up to a width of 480, centred, 16 px above the bottom edge. A
        // host 400 px wide gives a bar of 376 at x = 12; one 1000 px wide gives 480 at x = 260.
        const int w = std::min(host->width() - 24, 480);
        const int h = std::max(44, sizeHint().height());
        setGeometry((host->width() - w) / 2, host->height() - h - 16, w, h);
    }
};

QPointer<NoteSnackBar>& currentSnack() {
    // Empties itself when the bar is deleted, so showSnack never touches a bar that has already
    // gone.
    static QPointer<NoteSnackBar> snack;
    return snack;
}

void showSnack(QWidget* context, const QString& noteID) {
    // The previous bar goes first, even if no host is found below and nothing replaces it. Hiding
    // it takes it off the screen before the delayed deletion happens.
    if (auto& old = currentSnack()) {
        old->hide();
        old->deleteLater();
    }
    Overlay* overlay = Overlay::of(context);
    QWidget* host = overlay ? overlay->parentWidget() : nullptr;
    if (!host) return;
    auto* snack = new NoteSnackBar(host, noteID, Navigator::of(context));
    // Under the overlay: dialogs stay above it, and the pointer reaches it
    // while no dialog is open.
    snack->show();
    snack->raise();
    overlay->raise();
    currentSnack() = snack;
}

}  // namespace

QString NoteAppendContent::delta() const { return QString::fromStdString(Json{{"ops", ops}}.dump()); }

// Uses the local time zone and shows no year. The translation decides how month and day are
// ordered.
QString clipTime(qint64 ms) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    return t("im.timeline.monthDay", {{"m", at.date().month()}, {"d", at.date().day()}}) + QLatin1Char(' ') +
           at.toString(QStringLiteral("HH:mm"));
}

// Returns nothing for a message that must not be copied: a status other than 2, a content type of
// 1000 or more, a tip, or a message that isBurn or isOnce matches. Any other message gives a clip.
// A kind whose text or address turns out to be missing leaves the switch by break and ends as
// ClipKind::other, carrying its summary.
std::optional<NoteClip> clipOf(const imsdk::ImMessage& m, const QString& me) {
    if (m.status() != 2 || m.contentType() >= 1000) return std::nullopt;
    if (pins::isFenkTip(m) || burn::isBurn(m.json()) || burn::isOnce(m.json())) return std::nullopt;
    NoteClip c;
    c.sender = QString::fromStdString(m.senderNickname());
    if (c.sender.isEmpty()) c.sender = QString::fromStdString(m.sendID());
    // This time both orders the clips and appears in their heading, so the creation time stands in
    // when there is no positive send time.
    c.time = m.sendTime() > 0 ? m.sendTime() : m.createTime();
    const kinds::Me who = me.isEmpty() ? kinds::Me() : kinds::Me(me);
    const QString summary = msg_rules::summaryOf(m, who);
    auto kept = [&](ClipKind kind) {
        c.kind = kind;
        c.caption = caption::captionOf(m);
        // A text clip needs no summary, since the title is taken from its text.
        c.summary = kind == ClipKind::text ? QString() : summary;
        return std::optional<NoteClip>(c);
    };
    switch (m.contentType()) {
    case 101:
    case 106:
    case 114:
    case 117:
        c.text = msg_rules::textOf(m);
        if (!c.text.isEmpty()) return kept(ClipKind::text);
        break;
    case 102:
        c.url = pictureUrl(m);
        if (!c.url.isEmpty()) return kept(ClipKind::image);
        break;
    case 103:
        // A duration that is missing, not a number or negative counts as 0 seconds; the voice clip
        // is kept either way.
        c.seconds = std::max<qint64>(0, api::member(m.soundElem(), "duration").is_number()
                                            ? api::member(m.soundElem(), "duration").get<qint64>()
                                            : 0);
        return kept(ClipKind::voice);
    case 104:
        c.url = safeUrl(m.videoElem(), "videoUrl");
        if (!c.url.isEmpty()) return kept(ClipKind::video);
        break;
    case 105:
        c.url = safeUrl(m.fileElem(), "sourceUrl");
        c.name = elemText(m.fileElem(), "fileName");
        if (!c.url.isEmpty()) return kept(ClipKind::file);
        c.name.clear();
        break;
    case 108:
        c.text = elemText(api::member(m.json(), "cardElem"), "nickname");
        return kept(ClipKind::card);
    case 109:
        if (const auto place = rich::parsePlace(m.json())) c.text = place->address.isEmpty() ? place->name : place->address;
        return kept(ClipKind::location);
    default: break;
    }
    // Rebuilt from the sender and time alone, so nothing half filled in the switch is carried
    // along. The summary doubles as the text to be written.
    c = NoteClip{c.sender, c.time, ClipKind::other, summary, {}, {}, 0, {}, summary};
    return c;
}

// Writes each clip twice, as delta ops and as plain text lines, under a grey heading with sender
// and time. The title comes from the first clip that offers any wording, the thumbnail from the
// first picture that qualifies. The clips are taken by value, so sorting them leaves the caller's
// list alone.
NoteAppendContent buildNoteContent(std::vector<NoteClip> clips, const QString& thumbHost) {
    // Oldest first; a stable sort keeps messages with the same time in the order they were given.
    std::stable_sort(clips.begin(), clips.end(), [](const NoteClip& a, const NoteClip& b) { return a.time < b.time; });
    NoteAppendContent out;
    QStringList plain;
    QString titleSource;
    for (const NoteClip& c : clips) {
        const QString from = t("noteShare.from", {{"name", c.sender}, {"time", clipTime(c.time)}});
        line(out.ops, from, {{"color", "#888888"}});
        plain << from;
        QString s;
        switch (c.kind) {
        case ClipKind::image:
            out.ops.push_back({{"insert", {{"image", c.url.toStdString()}}}});
            out.ops.push_back({{"insert", "\n"}});
            s = t("im.summary.image");
            // Only pictures the back end's file store serves make a thumbnail
            // it can show again.
            if (out.thumb.isEmpty() && c.url.startsWith(thumbHost + QStringLiteral("/im-api/third/files/")))
                out.thumb = c.url;
            break;
        case ClipKind::video:
            s = t("im.summary.video");
            line(out.ops, s, {{"link", c.url.toStdString()}});
            break;
        case ClipKind::file:
            s = fileLabel(c);
            line(out.ops, s, {{"link", c.url.toStdString()}});
            break;
        case ClipKind::voice:
            s = t("noteShare.voice", {{"n", QString::number(c.seconds)}});
            line(out.ops, s);
            break;
        case ClipKind::location:
            s = t("im.summary.location", {{"name", c.text}}).trimmed();
            line(out.ops, s);
            break;
        case ClipKind::card:
            s = t("im.summary.card", {{"name", c.text}}).trimmed();
            line(out.ops, s);
            break;
        case ClipKind::text:
        case ClipKind::other:
            s = c.text;
            line(out.ops, s);
            break;
        }
        // A picture's label stays out of the plain text, though the label may still become the
        // title and a caption is added below.
        if (c.kind != ClipKind::image && !s.trimmed().isEmpty()) plain << s.trimmed();
        if (!c.caption.isEmpty()) {
            line(out.ops, c.caption);
            plain << c.caption;
        }
        // Once a title source is found, later clips cannot change it. A captioned photo gives its
        // caption, one without a caption its summary, and the written label is the last resort.
        if (titleSource.isEmpty())
            titleSource = c.kind == ClipKind::text ? c.text
                          : !c.caption.isEmpty()   ? c.caption
                          : !c.summary.isEmpty()   ? c.summary
                                                   : s;
    }
    // Cut to 10 code points rather than UTF-16 units, so an emoji is not split into half a
    // surrogate pair. Runs of white space are collapsed first: "Meeting  notes for Monday" becomes
    // "Meeting no".
    const QList<uint> points = titleSource.simplified().toUcs4();
    out.title = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), std::min<qsizetype>(points.size(), 10));
    plain.removeAll(QString());
    out.text = plain.join(QLatin1Char('\n'));
    return out;
}

QCoro::Task<QList<NoteSummary>> notesToAddTo(api::BizApi& biz, QString query) {
    // QCoro tasks start when called, so creating both before the first wait lets the two requests
    // overlap. A failure of the own notes goes to the caller, while a failure of the shared ones
    // is swallowed below. Of the shared notes, those with the "edit" role are taken, since adding
    // to a note changes it.
    auto own = book::notes(biz, query, std::nullopt, 50);
    auto others = book::sharedNotes(biz, query);
    QList<NoteSummary> out = co_await std::move(own);
    try {
        const auto shared = co_await std::move(others);
        for (const auto& s : shared)
            if (s.role == QLatin1String("edit")) out.append(s);
    } catch (...) {
        // Without the shared list the own notes still serve.
    }
    // The two lists were joined end to end; this merges them into one order, latest change first.
    std::stable_sort(out.begin(), out.end(), [](const NoteSummary& a, const NoteSummary& b) { return a.updatedAt > b.updatedAt; });
    co_return out;
}

AddToNoteSheet::AddToNoteSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("add-note-sheet"));
    const Tg& tg = TgX::tg();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 8);
    col->setSpacing(4);
    auto* title = label(t("noteShare.addToNote"), tg.textMain, 17, true);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* fresh = new QPushButton(QStringLiteral("＋  ") + t("notes.new"));
    fresh->setObjectName(QStringLiteral("add-note-new"));
    fresh->setFlat(true);
    fresh->setMinimumHeight(44);
    fresh->setStyleSheet(QStringLiteral("text-align: left; padding-left: 16px; color: %1;").arg(tg.accent.name()));
    // A summary with an empty id asks addMessagesToNote to create a note. That differs from
    // closing with no value, which ends the action.
    connect(fresh, &QPushButton::clicked, this, [this] { closeModal(this, NoteSummary{}); });
    col->addWidget(fresh);
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("add-note-search"));
    search->setPlaceholderText(t("notes.searchPh"));
    search->setClearButtonEnabled(true);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search);
    col->addLayout(searchRow);
    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;
        // Each change of the text drops the waiting search and starts the 300 ms again. Typing
        // "n", "o", "t" quickly therefore leads to one load, for "not".
        debounce_.cancel();
        debounce_ = Clock::I().singleShot(kSearchPauseMs, this, [this] { fenk::detach(load(), "add to note search"); });
    });
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    list_ = new QVBoxLayout(inner);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    area->setWidget(inner);
    col->addWidget(area, 1);
    // loaded_ is still false here, so this draws the "…" line that stays until the first load is
    // done.
    showList();
    fenk::detach(load(), "add to note list");
}

AddToNoteSheet::~AddToNoteSheet() { debounce_.cancel(); }

// Loads can overlap, and an older one may answer last, so each takes a number and may store its
// result only while that number is the newest. If load 1 is still waiting when a search starts
// load 2, the late answer of load 1 finds 1 != 2 and is dropped. alive is tested first, because
// generation_ cannot be read once the sheet is gone.
QCoro::Task<> AddToNoteSheet::load() {
    Alive alive(this);
    const int mine = ++generation_;
    QList<NoteSummary> found;
    try {
        auto asking = notesToAddTo(notebookBiz(), query_.trimmed());
        found = co_await std::move(asking);
    } catch (...) {
        // A failed load shows the empty list.
    }
    if (!alive || mine != generation_) co_return;
    notes_ = found;
    loaded_ = true;
    showList();
}

void AddToNoteSheet::showList() {
    // Rebuilds the list from nothing. takeAt hands over the layout item, which must be deleted
    // here; its widget is a separate object and is hidden at once, then deleted later from the
    // event loop. The closing stretch is an item without a widget.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    const Tg& tg = TgX::tg(this);
    if (!loaded_ || notes_.isEmpty()) {
        auto* empty = label(!loaded_ ? QStringLiteral("…")
                            : query_.trimmed().isEmpty() ? t("notes.empty")
                                                         : t("notes.notFound"),
                            tg.textMuted, 14);
        empty->setObjectName(QStringLiteral("add-note-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(80);
        list_->addWidget(empty);
        list_->addStretch(1);
        return;
    }
    // Search results get no "recent" heading.
    if (query_.trimmed().isEmpty()) {
        auto* recent = label(t("noteShare.recent"), tg.textMuted, 12);
        recent->setContentsMargins(16, 8, 16, 4);
        list_->addWidget(recent);
    }
    const QDateTime now = Clock::I().now();
    for (const NoteSummary& s : notes_) {
        auto* row = new QPushButton;
        row->setObjectName(QStringLiteral("add-note-") + s.id);
        row->setFlat(true);
        row->setMinimumHeight(56);
        auto* inside = new QHBoxLayout(row);
        inside->setContentsMargins(16, 6, 16, 6);
        inside->setSpacing(12);
        // Someone else's note shared with the user carries the people mark.
        const bool shared = !s.owner.isEmpty() && s.owner != notebookMe();
        inside->addWidget(label(shared ? QStringLiteral("👥") : QStringLiteral("📝"), tg.textSoft, 18));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = label(s.title.isEmpty() ? t("notes.untitled") : s.title, tg.textMain, 15);
        title->setObjectName(QStringLiteral("add-note-title"));
        texts->addWidget(title);
        const QString under = noteTime(s.updatedAt, now) + QStringLiteral("  ") + notePreviewLine(s.preview);
        auto* sub = label(under, tg.textMuted, 12);
        texts->addWidget(sub);
        inside->addLayout(texts, 1);
        // With the width ignored, a long title or preview is cut at the row's edge instead of
        // making the list wider than the sheet.
        for (QLabel* l : {title, sub}) {
            l->setMinimumWidth(0);
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        // Lets clicks on the labels reach the button beneath, so the whole row can be pressed. It
        // has to come after addLayout, which makes the title and the preview children of the row;
        // earlier, findChildren would miss them.
        for (QWidget* child : row->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        const NoteSummary picked = s;
        connect(row, &QPushButton::clicked, this, [this, picked] { closeModal(this, picked); });
        list_->addWidget(row);
    }
    list_->addStretch(1);
}

QCoro::Task<std::optional<NoteSummary>> pickNoteToAddTo(QWidget* context) {
    auto* sheet = new AddToNoteSheet;
    // Seven tenths of the overlay's height, so 800 px gives 560. Fixing it keeps the sheet from
    // changing size as search results come and go.
    if (const QWidget* overlay = Overlay::of(context)) sheet->setFixedHeight(overlay->height() * 7 / 10);
    auto showing = showSheet<NoteSummary>(context, sheet);
    co_return co_await std::move(showing);
}

// Resolves true only after the note request succeeded. It gives false when no message could be
// copied, no note was picked, context went away during the choice, or the request failed, in which
// case a toast tells why if context is still there.
QCoro::Task<bool> addMessagesToNote(QWidget* context, std::vector<imsdk::ImMessage> messages) {
    Alive alive(context);
    const QString me = notebookMe();
    std::vector<NoteClip> clips;
    for (const auto& m : messages)
        if (auto c = clipOf(m, me)) clips.push_back(*c);
    if (clips.empty()) co_return false;
    auto picking = pickNoteToAddTo(context);
    const auto picked = co_await std::move(picking);
    // Up to this point a vanished context stops the action. Once the request has been sent, it
    // merely suppresses the toast or the bar.
    if (!alive || !picked) co_return false;
    const NoteAppendContent content = buildNoteContent(clips, api::Origin::base());
    QString noteID = picked->id;
    try {
        api::BizApi& biz = notebookBiz();
        // Only a new note is sent the title built from the clips; appending passes the delta, the
        // text and the thumbnail.
        if (noteID.isEmpty()) {
            auto creating = fenk::notes::live_requests::createNote(biz, content.title, {}, content.delta(), content.text,
                                                                   content.thumb, std::nullopt);
            const Json made = co_await std::move(creating);
            noteID = QString::fromStdString(jsafe::text(made, "id"));
        } else {
            auto appending = book::appendNote(biz, noteID, content.delta(), content.text, content.thumb);
            co_await std::move(appending);
        }
    } catch (const std::exception& e) {
        if (alive) common::toast(context, common::errText(e));
        co_return false;
    }
    // An answer without an id still counts as added, but there is then no note for the bar to
    // open, so none is shown.
    if (alive && !noteID.isEmpty()) showSnack(context, noteID);
    co_return true;
}

}  // namespace fenk::ui::notebook

#include "moc_add_to_note.cpp"
