/*
 * Shows the user's active and ended pairs in a painted list, lets ended ones be hidden or deleted,
 * and opens a page with one pair's timeline. openPairHistory passes the lock first and then pushes
 * PairHistoryPage, which fetches the history and hands it to PairHistoryList; the list turns it
 * into rows and reports taps back through signals carrying record ids. The page's history_ is the
 * master copy: after the server accepts a change it is edited locally and given to the list again,
 * without a new fetch. An ended record is shown as it stands, while an active one gets a
 * PairTimelineSection that fetches newer data.
 */
#include "ui/us/pair_history_page.h"

#include "api/biz_api.h"
#include "engine/clock.h"
#include "im/pair_history/pair_history.h"
#include "im/pairs/pairs.h"
#include "im/session/im.h"
#include "im/us_lock/us_lock.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme_controller.h"
#include "ui/us/cards/pair_card_page.h"
#include "ui/us/pair_timeline_list.h"
#include "ui/us/us_lock_page.h"
#include "ui/us/us_state.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fenk::ui::us {

using i18n::t;
using HKind = PairHistoryList::Kind;

namespace {

constexpr int kHistSide = 16;
// An entry is 68 high in rowHeight: 12 above the face, 44 for the face and 12 below, so these
// values have to change together.
constexpr int kHistFace = 44;
constexpr int kHistMore = 32;

// The kind's name in a small rounded chip: coloured for an active pair, grey for an ended one.
int paintKindChip(QPainter& p, QPointF at, const QString& kind, bool grey, const Tg& tg, const QFont& base) {
    QFont f = base;
    // pointSizeF is -1 for a font sized in pixels; such a font is left at full size. A 10 pt font
    // becomes 8 pt.
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 0.8);
    const QString text = grey ? pairs::pairKindName(kind) : pairs::pairEmoji(kind) + QLatin1Char(' ') + pairs::pairKindName(kind);
    const QFontMetrics fm(f);
    // The extra 12 and 4 are padding, 6 at each side and 2 above and below the centred text. Half
    // the height as corner radius below makes the ends fully round.
    const QRectF box(at.x(), at.y(), fm.horizontalAdvance(text) + 12, fm.height() + 4);
    QColor fill = grey ? tg.textMuted : pairs::pairTint(kind);
    fill.setAlphaF(grey ? 0.15f : 0.16f);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(path, fill);
    p.setFont(f);
    p.setPen(grey ? tg.textMuted : pairs::pairTint(kind));
    p.drawText(box, Qt::AlignCenter, text);
    return int(box.width());
}

// A face in greyscale (Rec. 709 luminance) at 55 % opacity, for ended pairs.
QImage greyFace(const QImage& face) {
    // Non-premultiplied ARGB32 keeps the colour channels independent of alpha, so luminance is
    // computed from true colours at soft edges. It also guarantees the 32-bit pixels that the cast
    // to QRgb relies on.
    QImage out = face.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            // Adding 0.5 rounds to the nearest value: pure red gives 0.2126 * 255 + 0.5 = 54.7,
            // hence 54, and white gives 255.
            const int l = std::clamp(int(0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c) + 0.5), 0, 255);
            line[x] = qRgba(l, l, l, qAlpha(c));
        }
    }
    return out;
}

// Placeholder for a peer who is gone: a muted disc with a head and shoulders outlined in the
// background colour. Sizes are fractions of the box, so for a 44 box the head is a circle of
// radius about 6 set about 5 above the centre.
void paintGonePerson(QPainter& p, const QRectF& box, const Tg& tg) {
    p.setPen(Qt::NoPen);
    p.setBrush(tg.textMuted);
    p.drawEllipse(box);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tg.bg, 2));
    const QPointF c = box.center();
    const double s = box.width();
    p.drawEllipse(QPointF(c.x(), c.y() - s * 0.12), s * 0.14, s * 0.14);
    // Qt counts arc angles in sixteenths of a degree, so 180 * 16 from 0 draws the upper half of
    // the ellipse, which forms the shoulders.
    p.drawArc(QRectF(c.x() - s * 0.26, c.y() + s * 0.08, s * 0.52, s * 0.4), 0, 180 * 16);
}

// Being gone wins over a stored name; a record with no name falls back to a general text, so the
// result does not expose the bare peer id.
QString endedName(const api::PairRecord& r) {
    if (r.peerGone) return t("pairsHist.gone");
    return r.peerName.isEmpty() ? t("im.serviceText.other") : r.peerName;
}

}  // namespace

// Local offset from UTC in minutes at the present moment, positive to the east: UTC+5:30 gives 330
// and UTC-5 gives -300. Daylight saving therefore counts as it stands now, not as it stood on the
// dates in a record.
int tzMinutes() {
    return Clock::I().now().toLocalTime().offsetFromUtc() / 60;
}

QPushButton* makeCardButton(const QString& key, const QString& label) {
    auto* b = new QPushButton(label);
    b->setObjectName(key);
    b->setFixedHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    // The colours are written into the style sheet as the button is made, so they are those of the
    // theme at that time.
    const Tg& tg = ThemeController::I().tokens();
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 14px; background: %1; color: %2;"
                                    " font-weight: 600; }")
                         .arg(tg.accent.name(), tg.onAccent.name()));
    return b;
}

// Gives true at once when no lock is set. Otherwise it asks for the PIN a single time and verifies
// it; a wrong PIN is explained in a toast, while a dismissed prompt returns false silently.
QCoro::Task<bool> passUsLock(QWidget* context, fenk::us::UsLock& lock) {
    if (!lock.isPrivate()) co_return true;
    QPointer<QWidget> alive(context);
    QPointer<fenk::us::UsLock> guard(&lock);
    auto asking = askUsPin(context, t("us.lock.enter"));
    const std::optional<QString> pin = co_await std::move(asking);
    // The lock is tested along with the widget because verify is called on it next, and either may
    // have been destroyed while the prompt was open.
    if (!pin || !alive || !guard) co_return false;
    auto checking = lock.verify(*pin);
    const fenk::us::PinResult result = co_await std::move(checking);
    if (result.isOk()) co_return true;
    if (alive) common::toast(alive, pinMessage(result));
    co_return false;
}

QCoro::Task<> openPairHistory(QWidget* context, UsSpace& space) {
    QPointer<QWidget> alive(context);
    auto passing = passUsLock(context, space.lock());
    const bool pass = co_await std::move(passing);
    if (!pass || !alive) co_return;
    // A context outside a navigator has nowhere to show the page, so nothing happens.
    if (Navigator* nav = Navigator::of(alive)) nav->push(new PairHistoryPage(space));
}

// ---- The list ----

PairHistoryList::PairHistoryList(QWidget* parent)
    : PaintedList(parent), avatars_(new AvatarPainter([this] { viewport()->update(); }, this)) {
    setObjectName("pairHistoryList");
    setFrameShape(QFrame::NoFrame);
    // The activated signal tells just the row, so the position saved by mousePressEvent is added;
    // tap needs it to tell the dots from the rest of an entry.
    connect(this, &PaintedList::activated, this, [this](int row) { tap(row, pressPos_); });
    connect(this, &PaintedList::menuRequested, this, [this](int row, QPoint at) {
        // The context menu exists for ended entries alone; titles, buttons and active pairs are
        // ignored here.
        if (row < 0 || row >= int(rows_.size()) || rows_[size_t(row)].kind != HKind::ended) return;
        emit entryMenu(rows_[size_t(row)].id, at);
    });
}

void PairHistoryList::setIm(Im& im) {
    im_ = &im;
    viewport()->update();
}

PeerFace PairHistoryList::peerOf(const api::PairRecord& record) const {
    // Before setIm has been called there is no live data to ask for, and the name and face stored
    // in the record are used.
    return shown(record, im_ ? peer_info::now(*im_, record.peer) : std::nullopt);
}

// Known live data replaces the record's name and face together. Without it a record lacking a name
// shows the peer id, so an active entry is not left blank.
PeerFace PairHistoryList::shown(const api::PairRecord& record, const std::optional<PeerFace>& known) {
    if (known) return *known;
    return {record.peerName.isEmpty() ? record.peer : record.peerName, record.peerFace};
}

// Called from painting, so it can run many times for one peer. The id is noted before the load
// begins, which keeps repaints during the wait from starting more loads; a load that finds nothing
// is not repeated for the life of this list.
void PairHistoryList::askName(const QString& peer) {
    if (!im_ || askedNames_.contains(peer)) return;
    askedNames_.insert(peer);
    launch(this, [](QPointer<PairHistoryList> self, Im* im, QString id) -> QCoro::Task<> {
        auto loading = peer_info::load(*im, id);
        const auto found = co_await std::move(loading);
        // No name is stored here: the repaint makes paintEntry ask peer_info::now again.
        if (self && found) self->viewport()->update();
    }(QPointer<PairHistoryList>(this), im_.data(), peer));
}

// Rebuilds the rows from scratch, in display order. One active pair, two shown ended ones and one
// hidden, collapsed, give nine rows: subtitle, title, active, title, two ended, hidden header,
// hint and ring button; expanding adds the hidden entry as a tenth. Entries keep the record's id
// rather than a pointer, and record() resolves it in history_.
void PairHistoryList::setHistory(const api::PairHistory& history, bool expanded) {
    history_ = history;
    rows_.clear();
    rows_.push_back({HKind::sub, t("pairsHist.sub"), {}});
    const auto shown = pair_history::shownEnded(history);
    const auto hidden = pair_history::hiddenEnded(history);
    if (history.active.isEmpty() && history.ended.isEmpty()) rows_.push_back({HKind::empty, t("pairsHist.empty"), {}});
    if (!history.active.isEmpty()) {
        rows_.push_back({HKind::title, t("pairsHist.active"), {}});
        for (const auto& r : history.active) rows_.push_back({HKind::active, r.peerName, r.id});
    }
    if (!shown.isEmpty()) {
        rows_.push_back({HKind::title, t("pairsHist.ended"), {}});
        for (const auto& r : shown) rows_.push_back({HKind::ended, endedName(r), r.id});
    }
    if (!hidden.isEmpty()) {
        // For this row the id field holds the arrow direction, "up" or "down", and not a record
        // id; paintRow reads it to choose the arrow.
        rows_.push_back({HKind::hiddenSection, t("pairsHist.hiddenSec", {{"n", qint64(hidden.size())}}),
                         expanded ? QStringLiteral("up") : QStringLiteral("down")});
        // Hidden entries use the same row kind as other ended ones, so painting, tapping and their
        // menu need no separate case.
        if (expanded)
            for (const auto& r : hidden) rows_.push_back({HKind::ended, endedName(r), r.id});
    }
    if (!history.ended.isEmpty()) rows_.push_back({HKind::hint, t("pairsHist.hint"), {}});
    if (!history.active.isEmpty() || !history.ended.isEmpty())
        rows_.push_back({HKind::ring, t("pairsHist.makeRing"), {}});
    // Row heights depend on rows_, so the layout has to be redone after the rows change and before
    // the next paint.
    relayoutRows();
    viewport()->update();
}

// Gives the texts put in by setHistory. For an active entry that is the name stored in the record,
// which can differ from the live name painted on screen.
QStringList PairHistoryList::rowTexts() const {
    QStringList out;
    for (const Row& r : rows_) out << r.text;
    return out;
}

// Looks through the active records, then the ended ones, hidden included. The pointer goes into
// history_ and is invalid after the next setHistory, so copy what must outlive it; an unknown id
// gives null.
const api::PairRecord* PairHistoryList::record(const QString& id) const {
    for (const auto* list : {&history_.active, &history_.ended})
        for (const auto& r : *list)
            if (r.id == id) return &r;
    return nullptr;
}

bool PairHistoryList::selectable(int row) const {
    if (row < 0 || row >= int(rows_.size())) return false;
    const HKind k = rows_[size_t(row)].kind;
    return k == HKind::active || k == HKind::ended || k == HKind::hiddenSection || k == HKind::ring;
}

int PairHistoryList::rowHeight(int row, int width) const {
    const Row& r = rows_[size_t(row)];
    switch (r.kind) {
        case HKind::sub: return 36;
        case HKind::empty: return 120;
        case HKind::title: return 36;
        case HKind::active:
        case HKind::ended: return 68;
        case HKind::hiddenSection: return 40;
        case HKind::ring: return 76;
        case HKind::hint: {
            // The hint wraps, so its height depends on the list's width: at 360 it is measured at
            // 360 - 2 * 16 = 328. The 20 added below matches the 10 that paintRow leaves above and
            // below the text.
            const QRect box = fontMetrics().boundingRect(QRect(0, 0, std::max(40, width - 2 * kHistSide), 10000),
                                                          Qt::TextWordWrap, r.text);
            return box.height() + 20;
        }
    }
    return 40;
}

// The tap area of the "⋯" mark, also used to anchor its menu. In a row 360 wide starting at 0,
// right() is 359, so it begins at 359 - 16 - 32 = 311, the same x at which paintEntry draws the
// mark.
QRect PairHistoryList::moreRect(int row) const {
    const QRect r = rowRect(row);
    return QRect(r.right() - kHistSide - kHistMore, r.center().y() - kHistMore / 2, kHistMore, kHistMore);
}

void PairHistoryList::paintEntry(QPainter& p, const QRect& r, const Row& row, RowState state) {
    const Tg& tg = TgX::tg(this);
    const api::PairRecord* rec = record(row.id);
    if (!rec) return;
    if (state.hovered || state.current) p.fillRect(r, tg.fill);
    const bool ended = row.kind == HKind::ended;
    const QRect face(r.left() + kHistSide, r.top() + 12, kHistFace, kHistFace);
    const auto known = im_ ? peer_info::now(*im_, rec->peer) : std::nullopt;
    // Ended entries keep the stored name, so a live name is requested for active peers alone, and
    // then just when none is known yet.
    if (!ended && im_ && !known) askName(rec->peer);
    const PeerFace peer = shown(*rec, known);
    if (!ended) {
        avatars_->paint(p, face, rec->peer, peer.name, peer.face);
    } else {
        // An ended face is drawn into an image of its own first, because the grey conversion needs
        // finished pixels. The image is scaled by the device pixel ratio to stay sharp: 44 at a
        // ratio of 2 becomes 88 by 88 pixels.
        const qreal dpr = std::max<qreal>(1.0, devicePixelRatioF());
        QImage img(face.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        {
            // The inner scope ends this painter before greyFace reads the image; a QPainter must
            // not still be active on it then.
            QPainter ip(&img);
            ip.setRenderHint(QPainter::Antialiasing);
            if (rec->peerGone)
                paintGonePerson(ip, QRectF(0, 0, kHistFace, kHistFace), tg);
            else
                avatars_->paint(ip, QRect(0, 0, kHistFace, kHistFace), rec->peer, endedName(*rec), QString());
        }
        p.save();
        // The fading happens here, not in greyFace, and save and restore keep it from reaching the
        // text drawn afterwards.
        p.setOpacity(0.55);
        p.drawImage(face, greyFace(img));
        p.restore();
    }
    const int left = face.right() + 12;
    int right = r.right() - kHistSide;
    if (ended) {
        p.setPen(tg.textMuted);
        p.drawText(QRect(right - kHistMore, r.top(), kHistMore, r.height()), Qt::AlignCenter, QStringLiteral("⋯"));
        // Room for the mark is taken off before the text widths are worked out, so neither name
        // nor date range runs under it.
        right -= kHistMore + 6;
    }
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const QString name = ended ? row.text : peer.name;
    p.setFont(ended ? font() : bold);
    p.setPen(ended ? tg.textSoft : tg.textMain);
    // The name gets at most two thirds of the free width, leaving the rest for the chip. In a row
    // 360 wide the text starts at 71; an active entry ends at 343 and allows 181, an ended one
    // ends at 305 and allows 156.
    const int nameMax = std::max(10, (right - left) * 2 / 3);
    const QString shown = p.fontMetrics().elidedText(name, Qt::ElideRight, nameMax);
    p.drawText(QRect(left, r.top() + 10, nameMax, 24), Qt::AlignLeft | Qt::AlignVCenter, shown);
    // Measured while the name's font is still set on the painter, because paintKindChip switches
    // to its own smaller font.
    const int chipX = left + p.fontMetrics().horizontalAdvance(shown) + 8;
    paintKindChip(p, QPointF(chipX, r.top() + 13), rec->kind, ended, tg, font());
    // paintKindChip leaves its font and pen on the painter, so both are set again before the date
    // range.
    p.setFont(font());
    p.setPen(tg.textMuted);
    const QString range = pair_history::rangeText(*rec);
    p.drawText(QRect(left, r.top() + 36, right - left, 24), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(range, Qt::ElideRight, right - left));
}

void PairHistoryList::paintRow(QPainter& p, int index, const QRect& r, RowState state) {
    const Row& row = rows_[size_t(index)];
    const Tg& tg = TgX::tg(this);
    p.setRenderHint(QPainter::Antialiasing);
    switch (row.kind) {
        case HKind::sub:
            p.setPen(tg.textMuted);
            p.drawText(r.adjusted(kHistSide, 0, -kHistSide, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("🔒 ") + row.text);
            break;
        case HKind::empty:
            p.setPen(tg.textMuted);
            p.drawText(r, Qt::AlignCenter, row.text);
            break;
        case HKind::title: {
            QFont f = font();
            f.setWeight(QFont::DemiBold);
            p.setFont(f);
            p.setPen(tg.textSoft);
            p.drawText(r.adjusted(kHistSide, 6, -kHistSide, 0), Qt::AlignLeft | Qt::AlignVCenter, row.text);
            p.setFont(font());
            break;
        }
        case HKind::active:
        case HKind::ended:
            paintEntry(p, r, row, state);
            break;
        case HKind::hiddenSection:
            if (state.hovered || state.current) p.fillRect(r, tg.fill);
            p.setPen(tg.textSoft);
            p.drawText(r.adjusted(kHistSide, 0, -kHistSide, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       row.text + (row.id == QLatin1String("up") ? QStringLiteral("  ▴") : QStringLiteral("  ▾")));
            break;
        case HKind::hint:
            p.setPen(tg.textMuted);
            p.drawText(r.adjusted(kHistSide, 10, -kHistSide, -10), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, row.text);
            break;
        case HKind::ring: {
            // Takes 14 off the top and bottom of the 76 high row, leaving a 48 high button, the
            // same height and corner radius as makeCardButton gives.
            const QRect b = r.adjusted(kHistSide, 14, -kHistSide, -14);
            QPainterPath path;
            path.addRoundedRect(b, 14, 14);
            p.fillPath(path, state.hovered ? tg.accent.lighter(110) : tg.accent);
            QFont f = font();
            f.setWeight(QFont::DemiBold);
            p.setFont(f);
            p.setPen(tg.onAccent);
            p.drawText(b, Qt::AlignCenter, row.text);
            p.setFont(font());
            break;
        }
    }
}

void PairHistoryList::mousePressEvent(QMouseEvent* event) {
    // Saved before the base class handles the press, so that the position is already in place when
    // an activation leads to tap.
    pressPos_ = event->position().toPoint();
    PaintedList::mousePressEvent(event);
}

void PairHistoryList::tap(int index, QPoint at) {
    if (index < 0 || index >= int(rows_.size())) return;
    // A copy, not a reference: a receiver of these signals may call setHistory, as the page does
    // for toggleHidden, and that clears rows_ while this function is still running.
    const Row row = rows_[size_t(index)];
    switch (row.kind) {
        case HKind::ended:
            // On the mark an ended entry opens its menu just under it; anywhere else the tap opens
            // the record.
            if (moreRect(index).contains(at)) {
                const QRect more = moreRect(index);
                emit entryMenu(row.id, viewport()->mapToGlobal(more.bottomLeft()));
                return;
            }
            emit open(row.id);
            return;
        case HKind::active:
            emit open(row.id);
            return;
        case HKind::hiddenSection:
            emit toggleHidden();
            return;
        case HKind::ring:
            emit makeRing();
            return;
        default:
            return;
    }
}

// ---- The page ----

PairHistoryPage::PairHistoryPage(UsSpace& space, QWidget* parent)
    : Page(t("pairsHist.title"), "bg", parent), space_(space) {
    setObjectName("pairHistoryPage");
    progress_ = new QLabel(QStringLiteral("…"));
    progress_->setObjectName("pairHistoryLoading");
    progress_->setAlignment(Qt::AlignCenter);
    retry_ = new QPushButton(t("common.retry"));
    retry_->setObjectName("pairHistoryRetry");
    list_ = new PairHistoryList;
    list_->setIm(space_.im());
    auto* retryRow = new QHBoxLayout;
    retryRow->addStretch(1);
    retryRow->addWidget(retry_);
    retryRow->addStretch(1);
    bodyLayout()->addWidget(progress_, 1);
    bodyLayout()->addLayout(retryRow);
    bodyLayout()->addWidget(list_, 1);
    connect(retry_, &QPushButton::clicked, this, [this] { load(); });
    connect(list_, &PairHistoryList::open, this, [this](QString id) { openEntry(id); });
    connect(list_, &PairHistoryList::entryMenu, this, [this](QString id, QPoint at) { entryMenu(id, at); });
    connect(list_, &PairHistoryList::toggleHidden, this, [this] {
        expanded_ = !expanded_;
        refresh();
    });
    connect(list_, &PairHistoryList::makeRing, this, [this] {
        // The ring button is built from the page's full history, so there must be one; the check
        // also covers a signal arriving without it.
        if (history_) cards::openRelationRing(this, pair_history::forRings(*history_));
    });
    refresh();
    load();
}

// Shows one of three states. No history and no error shows the progress label, an error without
// history shows the retry button, and any history shows the list, even if a later load has failed.
void PairHistoryPage::refresh() {
    progress_->setVisible(!history_ && !error_);
    retry_->setVisible(!history_ && error_.has_value());
    list_->setVisible(history_.has_value());
    if (history_) list_->setHistory(*history_, expanded_);
}

void PairHistoryPage::load() {
    // One load at a time: a further call during a running request is dropped.
    if (loading_) return;
    // Cleared before refresh so that pressing retry swaps the button for the progress label.
    error_.reset();
    loading_ = true;
    refresh();
    launch(this, [](PairHistoryPage* self) -> QCoro::Task<> {
        QPointer<PairHistoryPage> alive(self);
        Im& im = self->space_.im();
        // Result and error stay in locals of the coroutine until the page is known to be alive,
        // since its members may be gone by then.
        std::optional<api::PairHistory> got;
        std::optional<QString> error;
        try {
            auto asking = im.biz().pairHistory(tzMinutes());
            got = co_await std::move(asking);
        } catch (...) {
            error = common::errText(std::current_exception());
        }
        if (!alive) co_return;
        self->loading_ = false;
        // A failed load leaves an earlier history in place.
        if (got) self->history_ = std::move(got);
        self->error_ = error;
        self->refresh();
    }(this));
}

void PairHistoryPage::openEntry(const QString& id) {
    const api::PairRecord* r = list_->record(id);
    if (!r) return;
    const bool ended = r->ended;
    const PeerFace peer = list_->peerOf(*r);
    // An ended pair keeps the name it ended with and is opened without a face; an active one uses
    // the live name and face where known.
    const QString name = ended ? endedName(*r) : peer.name;
    if (Navigator* nav = Navigator::of(this))
        nav->push(new PairRecordPage(space_, *r, name, ended ? QString() : peer.face));
}

void PairHistoryPage::entryMenu(const QString& id, QPoint globalPos) {
    const api::PairRecord* r = list_->record(id);
    // Active records have no menu, and an id that has since been removed finds nothing.
    if (!r || !r->ended) return;
    std::vector<MenuItem> items;
    if (r->hidden)
        items.push_back({QStringLiteral("unhide"), t("pairsHist.unhide")});
    else
        items.push_back({QStringLiteral("hide"), t("pairsHist.hide")});
    items.push_back({QStringLiteral("delete"), t("pairsHist.delete"), {}, true});
    launch(this, [](PairHistoryPage* self, QString id, QPoint at, std::vector<MenuItem> items) -> QCoro::Task<> {
        QPointer<PairHistoryPage> alive(self);
        auto choosing = showMenu(self, at, std::move(items));
        const std::optional<QString> choice = co_await std::move(choosing);
        if (!choice || !alive) co_return;
        // The menu has two entries, so whatever is not "delete" is the hide or unhide one;
        // comparing with "hide" gives true for the former and false for the latter.
        if (*choice == QLatin1String("delete"))
            self->deleteEntry(id);
        else
            self->hideEntry(id, *choice == QLatin1String("hide"));
    }(this, id, mapFromGlobal(globalPos), std::move(items)));
}

// The server is asked first and the local copy changed afterwards, so a failed request shows its
// error and leaves the list as it was.
void PairHistoryPage::hideEntry(QString id, bool hidden) {
    launch(this, [](PairHistoryPage* self, QString id, bool hidden) -> QCoro::Task<> {
        QPointer<PairHistoryPage> alive(self);
        Im& im = self->space_.im();
        try {
            auto asking = im.biz().hidePairHistory(id, hidden);
            co_await std::move(asking);
        } catch (...) {
            if (alive) common::toast(alive, common::errText(std::current_exception()));
            co_return;
        }
        if (!alive || !self->history_) co_return;
        // Reads history_ again after the wait, so the change is applied to whatever history the
        // page holds now.
        self->history_ = pair_history::withHidden(*self->history_, id, hidden);
        self->refresh();
    }(this, std::move(id), hidden));
}

void PairHistoryPage::deleteEntry(QString id) {
    launch(this, [](PairHistoryPage* self, QString id) -> QCoro::Task<> {
        QPointer<PairHistoryPage> alive(self);
        auto asking = common::confirm(self, t("pairsHist.deleteTitle"),
                                      {t("pairsHist.deleteBody"), t("pairsHist.delete"), true});
        const bool sure = co_await std::move(asking);
        // Nothing has been sent yet at this point; declining the confirmation leaves the record
        // untouched.
        if (!sure || !alive) co_return;
        Im& im = self->space_.im();
        try {
            auto deleting = im.biz().deletePairHistory(id);
            co_await std::move(deleting);
        } catch (...) {
            if (alive) common::toast(alive, common::errText(std::current_exception()));
            co_return;
        }
        if (!alive || !self->history_) co_return;
        // Drops the record locally once the server has deleted it, which saves fetching the whole
        // history again.
        self->history_ = pair_history::without(*self->history_, id);
        self->refresh();
        common::toast(self, t("pairsHist.deleted"));
    }(this, std::move(id)));
}

// ---- Timeline section ----

PairTimelineSection::PairTimelineSection(UsSpace& space, QString peer, QString peerName, QString peerFace,
                                         std::optional<api::PairRecord> record, QWidget* parent)
    : QWidget(parent), space_(space), peer_(std::move(peer)), peerName_(std::move(peerName)),
      peerFace_(std::move(peerFace)), record_(std::move(record)) {
    setObjectName("pairTimelineSection");
    col_ = new QVBoxLayout(this);
    col_->setContentsMargins(16, 8, 16, 8);
    col_->setSpacing(10);
    // Shows the record passed in at once, if there is one; the fetch below then replaces it. When
    // the fetch fails the section stays as built here, with no message.
    rebuild();
    launch(this, [](PairTimelineSection* self) -> QCoro::Task<> {
        QPointer<PairTimelineSection> alive(self);
        Im& im = self->space_.im();
        std::optional<api::PairRecord> got;
        try {
            auto asking = im.biz().pairTimeline(self->peer_, tzMinutes());
            got = co_await std::move(asking);
        } catch (...) {
            got.reset();  // the section keeps what it was given
        }
        if (!alive) co_return;
        self->fetching_ = false;
        if (got) {
            self->record_ = std::move(got);
            self->rebuild();
        }
    }(this));
}

void PairTimelineSection::rebuild() {
    while (QLayoutItem* item = col_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater takes effect when control returns to the event loop, so the old widgets
            // are hidden now to keep them from showing beside the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over ownership of the layout item, and deleting the item does not delete
        // its widget; hence the two separate deletions.
        delete item;
    }
    // With no record or no milestones the section stays empty, without a title or a card button.
    if (!record_ || pair_history::milestonesOf(*record_).isEmpty()) return;
    auto* title = new QLabel(t("pairsHist.timeline"));
    title->setObjectName("pairTimelineTitle");
    title->setProperty("role", "title");
    col_->addWidget(title);
    col_->addWidget(new PairTimelineList(*record_));
    auto* make = makeCardButton("pair-make-card", t("pairsHist.makeCard"));
    connect(make, &QPushButton::clicked, this, [this] {
        if (record_) cards::openPairCard(this, space_, *record_, peerName_, peerFace_);
    });
    col_->addWidget(make);
}

// ---- One record ----

PairRecordPage::PairRecordPage(UsSpace& space, api::PairRecord record, QString name, QString face, QWidget* parent)
    : me::MePage(name, parent) {
    setObjectName("pairRecordPage");
    setTitle(name + QStringLiteral("  ") +
             (record.ended ? pairs::pairKindName(record.kind)
                           : pairs::pairEmoji(record.kind) + QLatin1Char(' ') + pairs::pairKindName(record.kind)));
    QVBoxLayout* col = column();
    auto* range = new QLabel(pair_history::rangeText(record));
    range->setObjectName("pairRecordRange");
    range->setProperty("role", "muted");
    range->setContentsMargins(16, 4, 16, 8);
    range->setWordWrap(true);
    col->addWidget(range);
    // An ended pair is drawn from the record alone. An active one goes to PairTimelineSection,
    // which starts from the same record and then fetches the current timeline.
    if (record.ended) {
        auto* box = new QWidget;
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(16, 8, 16, 8);
        inner->setSpacing(10);
        auto* title = new QLabel(t("pairsHist.timeline"));
        title->setProperty("role", "title");
        inner->addWidget(title);
        inner->addWidget(new PairTimelineList(record));
        auto* make = makeCardButton("pair-make-card", t("pairsHist.makeCard"));
        UsSpace* s = &space;
        // The handler runs long after this constructor has returned, so it holds its own copy of
        // the record and a plain pointer to the space instead of the parameters.
        connect(make, &QPushButton::clicked, this, [this, s, record] { cards::openPairCard(this, *s, record); });
        inner->addWidget(make);
        col->addWidget(box);
    } else {
        // Copied before the call below, which moves record in the same argument list; C++ leaves
        // the order of evaluating arguments open, so reading record.peer there could find it
        // already moved from.
        const QString peer = record.peer;
        col->addWidget(new PairTimelineSection(space, peer, name, std::move(face), std::move(record)));
    }
    col->addStretch(1);
}

}  // namespace fenk::ui::us

#include "moc_pair_history_page.cpp"
