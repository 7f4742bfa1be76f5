/*
 * Lets the user choose how a shareable picture looks, shows it in a live preview, then saves,
 * posts or sends it as a PNG. Both pages follow one loop: a tap changes a field, and rebuild()
 * hands the preview a new paint function and replaces the controls. That paint function runs on
 * worker threads, for the preview as for the export, so it carries copies and touches no widget.
 * An export goes from CardPreview::render() through cardFile(), which writes a temporary file, to
 * saveCard(), postCard() or sendCard(). busy_ keeps a page to one such action at a time, and
 * QPointers guard widgets across the waits.
 */
#include "ui/us/cards/pair_card_page.h"

#include "engine/clock.h"
#include "im/pipeline/outbox.h"
#include "im/pipeline/send_setup.h"
#include "im/session/im.h"
#include "media/temp_path.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/media/media_save.h"
#include "ui/moments/compose_media.h"
#include "ui/moments/compose_page.h"
#include "ui/theme/theme_controller.h"
#include "ui/us/us_state.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"
#include "util/detach.h"

#include <QDateTime>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace fenk::ui::us::cards {

using i18n::t;
using pair_history::PairCardStyle;

namespace {

constexpr int kMaxBodyWidth = 560;

// Read afresh in each rebuild(): the paint functions keep a copy of the palette, so a theme change
// reaches the card when the page rebuilds, not by itself.
const charts::CardPalette& themePalette() {
    return charts::CardPalette::of(ThemeController::I().brightness() == Brightness::Dark);
}

// A choice chip: accent label and tint when selected, divider border otherwise.
QPushButton* cardChip(const QString& key, const QString& label, bool selected, std::function<void()> tap,
                      bool dim = false) {
    // Created without a parent; the chip gets one when the row holding it is added to a layout
    // that belongs to a widget.
    auto* chip = new QPushButton(label);
    chip->setObjectName(key);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setCursor(Qt::PointingHandCursor);
    const Tg& tg = ThemeController::I().tokens();
    QColor tint = tg.accent;
    // The tint is written as HexArgb below because the plain colour name would drop this alpha and
    // fill the chip with solid accent.
    tint.setAlphaF(0.10f);
    // 30 px high, as its rounding says: the theme's 40 px button height clipped
    // the year chips in their 44 px strip.
    chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 15px; padding: 5px 12px;"
                                       " min-height: 18px; color: %2; background: %3; }")
                            .arg(selected ? tg.accent.name() : tg.line.name(),
                                 selected ? tg.accent.name() : tg.textMain.name(),
                                 selected ? tint.name(QColor::HexArgb) : QStringLiteral("transparent")));
    // A click has already toggled the checkable button, so its state is put back first. A tap that
    // changes nothing, such as the refused "show peer", then leaves the right chip marked.
    QObject::connect(chip, &QPushButton::clicked, chip, [chip, selected, tap = std::move(tap)] {
        chip->setChecked(selected);  // the page decides and rebuilds
        tap();
    });
    // Dimmed, not disabled: the chip still takes clicks, so its tap can tell the user why the
    // choice is not available.
    if (dim) {
        auto* effect = new QGraphicsOpacityEffect(chip);
        effect->setOpacity(0.45);
        chip->setGraphicsEffect(effect);
    }
    return chip;
}

QHBoxLayout* chipRow(const QList<QWidget*>& chips) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Equal stretches before and after the chips keep them centred at their natural widths.
    row->addStretch(1);
    for (QWidget* c : chips) row->addWidget(c);
    row->addStretch(1);
    return row;
}

// One button of the action row. An empty tap gives a disabled button.
struct CardAction {
    QString key{}, label{};
    Glyph glyph = Glyph::folder;
    std::function<void()> tap{};
};

// Equal-width tonal buttons 10 apart, an icon above a one-line label.
QHBoxLayout* actionRow(const QList<CardAction>& actions, bool busy) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    const Tg& tg = ThemeController::I().tokens();
    QColor tone = tg.accent;
    tone.setAlphaF(0.12f);
    for (const CardAction& a : actions) {
        auto* b = new QToolButton;
        b->setObjectName(a.key);
        b->setText(a.label);
        b->setIcon(glyphIcon(a.glyph, tg.accent, 22));
        b->setIconSize(QSize(22, 22));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(64);
        // Buttons are not switched on and off in place: the page rebuilds the row with the new
        // busy value when an action starts and when it ends.
        b->setEnabled(!busy && bool(a.tap));
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 14px; background: %1; color: %2;"
                                        " padding: 6px; } QToolButton:disabled { color: %3; }")
                             .arg(tone.name(QColor::HexArgb), tg.accent.name(), tg.textMuted.name()));
        // An empty std::function must not be connected, since calling it would throw.
        if (a.tap) QObject::connect(b, &QToolButton::clicked, b, a.tap);
        row->addWidget(b, 1);
    }
    return row;
}

// The page's body: centred, at most 560 wide, scrolling when short of room.
QVBoxLayout* centredBody(Page* page, QVBoxLayout** controls, CardPreview** preview) {
    // Fills in the two out-parameters that rebuild() relies on, so a page has to call this before
    // its first rebuild().
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    auto* inner = new QWidget;
    auto* outer = new QHBoxLayout(inner);
    outer->setContentsMargins(16, 12, 16, 16);
    auto* column = new QWidget;
    column->setMaximumWidth(kMaxBodyWidth);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    *preview = new CardPreview;
    // The preview takes the spare height, while the controls below keep the height they ask for.
    col->addWidget(*preview, 1);
    auto* box = new QWidget;
    *controls = new QVBoxLayout(box);
    (*controls)->setContentsMargins(0, 0, 0, 0);
    (*controls)->setSpacing(10);
    col->addWidget(box);
    outer->addStretch(1);
    // The weight of 100 gives the column nearly all the width until its maximum stops it. With
    // 1000 px to share it ends at 560, and the two side stretches split the other 440.
    outer->addWidget(column, 100);
    outer->addStretch(1);
    scroll->setWidget(inner);
    page->bodyLayout()->addWidget(scroll);
    return col;
}

// Empties a layout and its nested rows but keeps the layout itself for the next rebuild. Deleting
// an item does not delete its widget, so widgets are dealt with separately.
void clearCardControls(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();  // gone from the screen now, not when the event loop gets to it
            // Deferred because this often runs inside the click handler of one of these very
            // buttons; deleting it at once would destroy the sender during its own signal.
            w->deleteLater();
        }
        // A nested row is its own layout item. It is emptied here first, and the delete below then
        // frees the row itself.
        if (QLayout* l = item->layout()) {
            clearCardControls(l);
        }
        delete item;
    }
}

// Without loaded profile data the name and picture stay empty, and a missing user id becomes an
// empty string.
CardPerson cardMe(Im& im) {
    CardPerson me;
    me.id = im.userID.get().value_or(QString());
    if (const auto& self = im.selfInfo.get()) {
        me.face = QString::fromStdString(self->faceURL());
        me.name = QString::fromStdString(self->nickname());
    }
    return me;
}

}  // namespace

// ---- Preview ----

CardPreview::CardPreview(QWidget* parent)
    : QWidget(parent), faces_(new AvatarPainter(
                           [this] {
                               // A face picture arrived: the card is drawn again with it.
                               ++gen_;
                               // Schedules a paint. The picture already held stays on screen while
                               // the new one is being drawn.
                               update();
                           },
                           this)) {
    setObjectName("cardPreview");
    setMinimumSize(160, 220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Sets what to show. The paint function is later called on worker threads, so it must own
// everything it reads. The generation goes up on each call, even for an identical card, which
// marks any earlier picture as outdated.
void CardPreview::setCard(bool square, Painter paint, QList<CardPerson> people) {
    square_ = square;
    paint_ = std::move(paint);
    people_ = std::move(people);
    ++gen_;
    // The size hint depends on the shape, so the surrounding layout has to ask for it again.
    updateGeometry();
    update();
}

QSize CardPreview::sizeHint() const {
    return square_ ? QSize(300, 300) : QSize(270, 480);
}

// Where the card sits in the widget: centred, 8 px or more from the edges, and never enlarged. A
// portrait card in a 270 x 480 widget gets min(1, 254/360, 464/640) = 0.706, so it is shown about
// 254 x 452. The floor of 0.05 keeps the size positive when the widget is smaller than the
// margins.
QRectF CardPreview::cardRect() const {
    const QSizeF card = cardSize(square_);
    const double scale = std::min({1.0, (width() - 16) / card.width(), (height() - 16) / card.height()});
    const QSizeF shown = card * std::max(0.05, scale);
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

namespace {

// Key shared by faceLooks(), which stores, and lookFaces(), which looks up; both must build it the
// same way. The line breaks keep id "a" with name "bc" apart from id "ab" with name "c".
QString faceKey(const CardPerson& who) {
    return who.id + QLatin1Char('\n') + who.name + QLatin1Char('\n') + who.face;
}

// Faces from looks taken on the UI thread, drawn by a worker at the size
// the card gives them.
FacePainter lookFaces(const QHash<QString, AvatarLook>& faces) {
    // The hash is captured by reference, so it must outlive the returned painter; both callers
    // keep it in the worker's own closure. A person who is not in the hash is left unpainted.
    return [&faces](QPainter& p, const QRect& box, const CardPerson& who) {
        const auto it = faces.constFind(faceKey(who));
        if (it != faces.constEnd()) paintAvatarLook(p, QRectF(box), *it);
    };
}

// Exports are drawn by a thread of their own. A thread keeps the glyphs it
// drew, and a glyph cached by a preview drawn at another scale came out a few
// pixels different in an export that found it: the same card exported twice
// differed with the size of the window.
QThreadPool& exportWorker() {
    // Shared by all previews. With one thread, exports queue one behind another.
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

}  // namespace

// The card's size in device pixels, rounded. A card shown at 254 x 451.6 on a screen with ratio 2
// is drawn as 508 x 903, so it stays sharp.
QSize CardPreview::shownSize() const {
    return (cardRect().size() * devicePixelRatioF()).toSize();
}

// Never draws the card itself: it shows the last finished picture and, when that is outdated,
// starts a worker. Before setCard() has supplied a paint function the widget stays blank.
void CardPreview::paintEvent(QPaintEvent*) {
    if (!paint_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = cardRect();
    // A soft shadow under rounded corners; neither is part of the export.
    for (int i = 6; i >= 1; --i) {
        QPainterPath shade;
        // Six faint shapes lie over each other. Next to the card all six add up to about 13%
        // black, and at the outer rim a single one is left, which gives the fade. The 3 px offset
        // moves the shadow down.
        shade.addRoundedRect(r.adjusted(-i, -i + 3, i, i + 3), 18 + i, 18 + i);
        p.fillPath(shade, QColor(0, 0, 0, 6));
    }
    QPainterPath clip;
    clip.addRoundedRect(r, 18, 18);
    p.setClipPath(clip);
    if (!shown_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Drawn into the current rectangle whatever size it was made for, so during a resize the
        // old picture is stretched until its replacement arrives.
        p.drawImage(r, shown_);
    }
    // Painting cannot wait for the worker, so the drawing runs detached. Repeated paints do not
    // pile up, because drawShown() returns at once while another is under way.
    if (!drawn()) fenk::detach(drawShown());
}

// Draws the current card on a worker and stores the result back on the widget. drawing_ allows one
// such run at a time; changes made meanwhile are picked up by the repaint at the end.
QCoro::Task<> CardPreview::drawShown() {
    const QSize px = shownSize();
    if (drawing_ || !paint_ || px.isEmpty()) co_return;
    drawing_ = true;
    // Remembered so that the result can be told from a newer card: setCard() or an arriving face
    // may raise gen_ while the worker draws.
    const int gen = gen_;
    QPointer<CardPreview> alive(this);
    // The captures, faceLooks() among them, are evaluated here on the calling thread. The worker
    // sees copies and never reads the widget.
    QFuture<QImage> work =
        QtConcurrent::run([square = square_, paint = paint_, faces = faceLooks(), px] {
            // Scaled by the painter as the widget scaled it before: an image's
            // pixel ratio below 1 would not shrink the drawing.
            QImage image(px, QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined pixels, so it must be filled before anything is blended
            // onto it.
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // Maps logical card units to pixels: 508 pixels for a 360-wide card gives about 1.41.
            // The same factor serves for the height, so the card is not distorted.
            const double scale = px.width() / cardSize(square).width();
            p.scale(scale, scale);
            paint(p, lookFaces(faces));
            // The painter must let go of the image before the image is handed out.
            p.end();
            return image;
        });
    QImage image = co_await std::move(work);
    // The widget may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!alive) co_return;
    drawing_ = false;
    // A picture of an older card is still better than none until the current one comes.
    if (gen == gen_ || shownGen_ != gen_) {
        shown_ = std::move(image);
        // Stores the generation that was drawn, not the current one. If card 4 was drawn while
        // gen_ moved on to 5, the picture is kept as number 4 and still counts as outdated.
        shownGen_ = gen;
        shownPx_ = px;
    }
    // Painting asks again when the card or its size changed meanwhile.
    update();
}

// Collects a look for each person on the card. Call it on the UI thread, before the work is handed
// to a worker.
QHash<QString, AvatarLook> CardPreview::faceLooks() {
    QHash<QString, AvatarLook> faces;
    for (const CardPerson& who : people_) faces.insert(faceKey(who), faces_->look(who.id, who.name, who.face));
    return faces;
}

// Exports the card as PNG at the fixed export width, whatever size the preview has. Gives nothing
// when no card is set, the widget has no width, or its window system resources were not created
// yet. Nothing of the widget is used after the wait, so it may be destroyed while the worker runs.
QCoro::Task<std::optional<QByteArray>> CardPreview::render() {
    if (!paint_ || width() <= 0 || !testAttribute(Qt::WA_WState_Created)) co_return std::nullopt;
    // The avatars' pixmaps stay on this thread: the worker draws the faces
    // from their looks.
    QHash<QString, AvatarLook> faces = faceLooks();
    const bool square = square_;
    QFuture<std::optional<QByteArray>> work = QtConcurrent::run(&exportWorker(), [square, paint = paint_, faces] {
        const FacePainter face = lookFaces(faces);
        return encodePng(renderCardImage(square, [&](QPainter& p) { paint(p, face); }));
    });
    co_return co_await std::move(work);
}

// ---- Output ----

QCoro::Task<std::optional<QString>> cardFile(QWidget* context, RenderFn render) {
    // Makes the card and writes it to a temporary file. No render function, an exception, no bytes
    // and a failed write all end in the same toast and an empty result, so callers need not report
    // these failures again.
    QPointer<QWidget> alive(context);
    std::optional<QByteArray> bytes;
    try {
        if (render) {
            auto rendering = render();
            bytes = co_await std::move(rendering);
        }
    } catch (...) {
        bytes.reset();
    }
    if (bytes) {
        const QString path = media::tempPath(QStringLiteral("png"));
        QFuture<bool> writing = QtConcurrent::run([path, png = std::move(*bytes)] {
            QFile file(path);
            // A short write counts as failure, and the flush brings out errors of buffered data
            // here, where they can still be returned; the file's destructor could not report them.
            return file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.flush();
        });
        if (co_await std::move(writing)) co_return path;
    }
    if (alive) common::toast(alive, t("pairsHist.card.failed"));
    co_return std::nullopt;
}

QCoro::Task<> saveCard(QWidget* context, RenderFn render) {
    QPointer<QWidget> alive(context);
    auto making = cardFile(context, std::move(render));
    const std::optional<QString> file = co_await std::move(making);
    // An empty result has already been reported by cardFile(). The context is used below, so it
    // must still exist.
    if (!file || !alive) co_return;
    // The time in milliseconds gives later saves a different suggested name.
    const QString name = QStringLiteral("zolva-%1.png").arg(QDateTime::currentMSecsSinceEpoch());
    auto saving = media_pages::saveMediaFile(context, *file, name);
    co_await std::move(saving);
}

QCoro::Task<> postCard(QWidget* context, RenderFn render) {
    QPointer<QWidget> alive(context);
    auto making = cardFile(context, std::move(render));
    const std::optional<QString> file = co_await std::move(making);
    if (!file || !alive) co_return;
    Navigator* nav = Navigator::rootOf(context);
    if (!nav) co_return;
    // Held by QPointer because the navigator takes the page over and may have destroyed it by the
    // time the picture is added.
    QPointer<moments::ComposePage> composer = new moments::ComposePage(moments::ComposeStart::text);
    // "Post" means the square: a public note with the card as its picture.
    composer->setNoteMode(true);
    composer->setVisibility({QStringLiteral("square"), {}, {}});
    auto route = nav->pushFor<bool>(composer);
    // Launched, not awaited, so the composer is on screen while the picture is still being added.
    if (composer) launch(composer, composer->media().addPicture(*file));
    // The action lasts as long as this wait, so the card page keeps its buttons disabled until
    // then.
    co_await std::move(route);
}

// Sends the card to the peer as an image message. The space is held by reference and used after
// the waits, so it has to outlive them.
QCoro::Task<> sendCard(QWidget* context, UsSpace& space, QString peer, RenderFn render) {
    QPointer<QWidget> alive(context);
    auto making = cardFile(context, std::move(render));
    const std::optional<QString> file = co_await std::move(making);
    if (!file || !alive) co_return;
    Im& im = space.im();
    try {
        auto ready = im.untilReady();
        // The client is not used before the session reports ready; an error here or in the steps
        // below is shown as a toast with its own text.
        co_await std::move(ready);
        auto creating = im.client().messageManager().createImageMessageFromFullPath(file->toStdString());
        imsdk::ImMessage message = co_await std::move(creating);
        auto sending = send::outbox().submit(std::move(message), peer);
        co_await std::move(sending);
    } catch (...) {
        if (alive) common::toast(alive, common::errText(std::current_exception()));
        co_return;
    }
    if (alive) common::toast(alive, t("pairsHist.card.sent"));
}

// ---- The pair card page ----

PairCardPage::PairCardPage(UsSpace& space, api::PairRecord record, QString peerName, QString peerFace,
                           QWidget* parent)
    : Page(t("pairsHist.card.title"), "bg", parent), space_(space), record_(std::move(record)),
      now_(Clock::I().now()) {
    setObjectName("pairCardPage");
    me_ = cardMe(space_.im());
    // Reads the id from record_, since the constructor's parameter has already been moved from.
    peer_ = CardPerson{std::move(peerFace), record_.peer, std::move(peerName)};
    centredBody(this, &controls_, &preview_);
    rebuild();
    ThemeController::I().brightnessValue().watch(this, [this](const Brightness&) { rebuild(); });
}

// A snapshot by value, safe to hand to a worker. The time is the one taken when the page was
// created, so preview and export agree however long the page stays open.
PairCardInput PairCardPage::input() const {
    return PairCardInput{record_, options_, me_, peer_, now_};
}

void PairCardPage::setOptions(pair_history::PairCardOptions options) {
    options_ = options;
    rebuild();
}

// Runs one output action and ignores further ones until it ends. The action is taken by value
// because the rebuild below discards the button that owned it.
void PairCardPage::run(std::function<QCoro::Task<>()> action) {
    if (busy_) return;
    busy_ = true;
    rebuild();
    // The lambda captures nothing on purpose: captures live in this temporary object, whereas
    // parameters are copied into the coroutine and survive its waits.
    launch(this, [](PairCardPage* self, std::function<QCoro::Task<>()> act) -> QCoro::Task<> {
        QPointer<PairCardPage> alive(self);
        // A destructor does the unlocking, so the buttons come back after an exception too. If the
        // page is gone, it does nothing.
        struct Done {
            QPointer<PairCardPage> page;
            ~Done() {
                if (page) {
                    page->busy_ = false;
                    page->rebuild();
                }
            }
        } done{alive};
        auto acting = act();
        co_await std::move(acting);
    }(this, std::move(action)));
}

// Brings preview and controls in line with the fields. Anything that changes options_ or busy_
// must call it, as no control updates itself.
void PairCardPage::rebuild() {
    const PairCardInput in = input();
    const charts::CardPalette palette = themePalette();
    const QFont base = font();
    preview_->setCard(
        options_.square,
        [in, palette, base](QPainter& p, const FacePainter& faces) { paintPairCard(p, in, palette, base, faces); },
        {in.me, in.peer});
    clearCardControls(controls_);
    const bool canShow = !record_.ended && record_.canShowPeer;
    // The stored option alone does not decide. For an ended pair "hide peer" is shown as selected
    // even if options_.showPeer is still true.
    const bool shown = options_.showPeer && canShow;
    QList<QWidget*> top;
    top << cardChip("card-hide-peer", t("pairsHist.card.hidePeer"), !shown,
                    [this] { setOptions(options_.withPeer(false, record_)); });
    top << cardChip("card-show-peer", t("pairsHist.card.showPeer"), shown, [this, canShow] {
        if (!canShow) {
            common::toast(this, t("pairsHist.card.showPeerNo"));
            return;
        }
        setOptions(options_.withPeer(true, record_));
    }, !canShow);
    // The switch is offered when the record has statistics to show. In copyWith() an empty
    // argument keeps the present value, so each chip changes just its own option.
    if (pair_history::statsOf(record_))
        top << cardChip("card-stats", t("pairsHist.card.stats"), options_.stats,
                        [this] { setOptions(options_.copyWith(std::nullopt, std::nullopt, !options_.stats)); });
    controls_->addLayout(chipRow(top));
    if (!canShow) {
        auto* note = new QLabel(t("pairsHist.card.showPeerNo"));
        note->setObjectName("card-peer-note");
        note->setProperty("role", "muted");
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        controls_->addWidget(note);
    }
    QList<QWidget*> styles;
    for (PairCardStyle s : {PairCardStyle::line, PairCardStyle::calendar, PairCardStyle::ring}) {
        // The name is part of both the object name and the translation key. A further style needs
        // its own case here, or it would be labelled "ring".
        const QString name = s == PairCardStyle::line ? "line" : s == PairCardStyle::calendar ? "calendar" : "ring";
        styles << cardChip("card-style-" + name, t("pairsHist.card.style." + name), options_.style == s,
                           [this, s] { setOptions(options_.copyWith(s, std::nullopt, std::nullopt)); });
    }
    controls_->addLayout(chipRow(styles));
    controls_->addLayout(chipRow(
        {cardChip("card-portrait", t("pairsHist.card.portrait"), !options_.square,
                  [this] { setOptions(options_.copyWith(std::nullopt, false, std::nullopt)); }),
         cardChip("card-square", t("pairsHist.card.square"), options_.square,
                  [this] { setOptions(options_.copyWith(std::nullopt, true, std::nullopt)); })}));
    // The render function may outlive this set of controls and even the page, so it holds the
    // preview weakly and gives nothing once that is gone.
    QPointer<CardPreview> preview = preview_;
    RenderFn render = [preview]() -> QCoro::Task<std::optional<QByteArray>> {
        if (!preview) co_return std::nullopt;
        auto rendering = preview->render();
        co_return co_await std::move(rendering);
    };
    QList<CardAction> actions{
        {"card-save", t("pairsHist.card.save"), Glyph::folder, [this, render] { run([this, render] { return saveCard(this, render); }); }},
        {"card-post", t("pairsHist.card.post"), Glyph::globe, [this, render] { run([this, render] { return postCard(this, render); }); }},
    };
    // An ended pair can still be saved and posted, but not sent to the peer.
    if (!record_.ended)
        actions << CardAction{"card-send", t("pairsHist.card.send"), Glyph::chat, [this, render] {
                                  run([this, render] { return sendCard(this, space_, record_.peer, render); });
                              }};
    // Passing busy_ keeps the buttons disabled when a chip triggers a rebuild in the middle of an
    // action.
    controls_->addLayout(actionRow(actions, busy_));
}

// ---- The relation ring page ----

RelationRingPage::RelationRingPage(QList<api::PairRecord> records, QWidget* parent)
    : Page(t("pairsHist.makeRing"), "bg", parent), records_(std::move(records)), now_(Clock::I().now()) {
    setObjectName("relationRingPage");
    years_ = pair_history::ringYears(records_, now_);
    const int current = now_.toLocalTime().date().year();
    // Starts with the current local year if it has a ring or if there are no years at all,
    // otherwise with the first in the list: for years 2021 and 2020 seen in 2024, that is 2021.
    year_ = years_.contains(current) || years_.isEmpty() ? current : years_.front();
    centredBody(this, &controls_, &preview_);
    rebuild();
    ThemeController::I().brightnessValue().watch(this, [this](const Brightness&) { rebuild(); });
}

// Computed anew from the records for the chosen year, with the time fixed at the page's creation.
pair_history::RingYear RelationRingPage::ring() const {
    return pair_history::ringYear(records_, year_, now_);
}

void RelationRingPage::setYear(int year) {
    year_ = year;
    rebuild();
}

void RelationRingPage::setSquare(bool square) {
    square_ = square;
    rebuild();
}

void RelationRingPage::rebuild() {
    const pair_history::RingYear year = ring();
    const charts::CardPalette palette = themePalette();
    const QFont base = font();
    // Copied to a local so that the paint function, which runs on a worker, captures no pointer to
    // the page.
    const bool square = square_;
    preview_->setCard(square, [year, square, palette, base](QPainter& p, const FacePainter&) {
        paintRingCard(p, year, square, palette, base);
    });
    clearCardControls(controls_);
    auto* yearRow = new QHBoxLayout;
    auto* label = new QLabel(t("pairsHist.ring.pickYear"));
    label->setProperty("role", "muted");
    yearRow->addWidget(label);
    auto* strip = new QScrollArea;
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // a bar would cover the chips; the wheel scrolls
    strip->setFixedHeight(44);
    auto* chips = new QWidget;
    auto* chipLine = new QHBoxLayout(chips);
    chipLine->setContentsMargins(0, 0, 0, 0);
    chipLine->setSpacing(8);
    // With no years to offer, the strip still shows one chip for the selected year.
    const QList<int> shown = years_.isEmpty() ? QList<int>{year_} : years_;
    for (int y : shown)
        chipLine->addWidget(cardChip("ring-year-" + QString::number(y), t("pairsHist.year", {{"year", y}}),
                                     y == year_, [this, y] { setYear(y); }));
    // Takes the leftover width, so a few chips stay packed at the left.
    chipLine->addStretch(1);
    strip->setWidget(chips);
    yearRow->addWidget(strip, 1);
    controls_->addLayout(yearRow);
    controls_->addLayout(chipRow({cardChip("card-portrait", t("pairsHist.card.portrait"), !square_, [this] { setSquare(false); }),
                                  cardChip("card-square", t("pairsHist.card.square"), square_, [this] { setSquare(true); })}));
    QPointer<CardPreview> preview = preview_;
    RenderFn render = [preview]() -> QCoro::Task<std::optional<QByteArray>> {
        if (!preview) co_return std::nullopt;
        auto rendering = preview->render();
        co_return co_await std::move(rendering);
    };
    // Same lock as PairCardPage::run(). Each button keeps its own copy of this lambda, so it
    // remains valid after rebuild() has returned.
    auto act = [this](std::function<QCoro::Task<>()> action) {
        if (busy_) return;
        busy_ = true;
        rebuild();
        launch(this, [](RelationRingPage* self, std::function<QCoro::Task<>()> a) -> QCoro::Task<> {
            struct Done {
                QPointer<RelationRingPage> page;
                ~Done() {
                    if (page) {
                        page->busy_ = false;
                        page->rebuild();
                    }
                }
            } done{self};
            auto acting = a();
            co_await std::move(acting);
        }(this, std::move(action)));
    };
    controls_->addLayout(actionRow(
        {{"card-save", t("pairsHist.card.save"), Glyph::folder, [this, act, render] { act([this, render] { return saveCard(this, render); }); }},
         {"card-post", t("pairsHist.card.post"), Glyph::globe, [this, act, render] { act([this, render] { return postCard(this, render); }); }}},
        busy_));
}

void openPairCard(QWidget* context, UsSpace& space, const api::PairRecord& record, QString peerName,
                  QString peerFace) {
    // Without a navigator around the context nothing is opened and no page is created.
    if (Navigator* nav = Navigator::of(context))
        nav->push(new PairCardPage(space, record, std::move(peerName), std::move(peerFace)));
}

void openRelationRing(QWidget* context, QList<api::PairRecord> records) {
    if (Navigator* nav = Navigator::of(context)) nav->push(new RelationRingPage(std::move(records)));
}

}  // namespace fenk::ui::us::cards

#include "moc_pair_card_page.cpp"
