#include "ui/chat/message_list.h"

#include "imsdk/im_types.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace fenk::ui::chat {

MessageList::MessageList(const RowSource& source, QWidget* parent)
    : QAbstractScrollArea(parent), source_(source) {
    setObjectName("messageList");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(40);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    tops_.push_back(0);
    slices_ = new QTimer(this);
    slices_->setSingleShot(true);
    slices_->setInterval(0);
    connect(slices_, &QTimer::timeout, this, &MessageList::measureSlice);
}

MessageList::~MessageList() = default;

void MessageList::setPainter(std::unique_ptr<RowPainter> painter) {
    painter_ = std::move(painter);
    for (auto& r : rows_) r.stale = true;
    const Anchor a = anchor();
    measureStale();
    restore(a);
}

int MessageList::width() const {
    return viewport()->width() - (isPicked_ ? kPickGutter : 0);
}

void MessageList::setPicking(std::function<bool(const QString& key)> isPicked) {
    const bool was = bool(isPicked_);
    isPicked_ = std::move(isPicked);
    // Picking rows takes the pointer from the text inside them.
    if (isPicked_) clearTextSelection();
    // The rows' width changed by the gutter: measured again, as after a resize.
    if (was != bool(isPicked_)) widthChanged();
    viewport()->update();
}

int MessageList::rowOf(const QString& key) const {
    auto it = index_.constFind(key);
    return it == index_.constEnd() ? -1 : *it + indexBase_;
}

void MessageList::reload() {
    const Anchor a = anchor();
    QHash<QString, int> old = std::move(index_);
    const int oldBase = indexBase_;
    std::deque<Row> previous = std::move(rows_);
    // A row draws its day divider and the ends of its sender's run from its
    // neighbours: one kept between other rows than before is laid out again.
    std::vector<QString> oldKeys;
    oldKeys.reserve(previous.size());
    for (const Row& r : previous) oldKeys.push_back(r.key);
    const auto oldKeyAt = [&](qsizetype i) { return i >= 0 && i < qsizetype(oldKeys.size()) ? oldKeys[size_t(i)] : QString(); };
    const int n = source_.rowCount();
    rows_.clear();
    rows_.resize(size_t(n));
    held_.clear();
    index_.clear();
    index_.reserve(n);
    indexBase_ = 0;
    QString next = n > 0 ? source_.rowKey(0) : QString();
    for (int i = 0; i < n; ++i) {
        Row& row = rows_[size_t(i)];
        row.key = next;
        next = i + 1 < n ? source_.rowKey(i + 1) : QString();
        auto it = old.constFind(row.key);
        if (it != old.constEnd()) {
            const qsizetype was = *it + oldBase;
            row = std::move(previous[size_t(was)]);
            const QString before = i > 0 ? rows_[size_t(i - 1)].key : QString();
            if (oldKeyAt(was - 1) != before || oldKeyAt(was + 1) != next) dropLayout(row);
        }
        index_.insert(row.key, i);
        if (row.layout) held_.push_back(i);
    }
    if (!sel_.key.isEmpty() && !index_.contains(sel_.key)) clearTextSelection();
    const QScopedValueRollback guard(settling_, true);
    estimateUnmeasured();
    measureStale();
    roughLeft_ = int(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.rough; }));
    // The rows the view will show are exact before it is put back on its anchor.
    if (measureNear(a)) rebuildTops();
    restore(a);
    // Rough rows a changed source held back from the slices can be measured now.
    if (roughLeft_ > 0) slices_->start();
    viewport()->update();
}

void MessageList::prepended(int count) {
    if (count <= 0) return;
    // A key already listed means the source changed otherwise too.
    for (int i = 0; i < count; ++i)
        if (index_.contains(source_.rowKey(i))) return reload();
    const Anchor a = anchor();
    for (int i = count; i-- > 0;) {
        rows_.emplace_front();
        rows_.front().key = source_.rowKey(i);
    }
    indexBase_ += count;
    for (int i = 0; i < count; ++i) index_.insert(rows_[size_t(i)].key, i - indexBase_);
    for (int& i : held_) i += count;
    if (pressRow_ >= 0) pressRow_ += count;
    int added = 0;
    for (int i = 0; i < count; ++i) {
        measure(i);
        added += rows_[size_t(i)].height;
    }
    // Every row already there moves down by what was added above it.
    topBase_ += added;
    int y = (spinner_ ? kSpinnerHeight : 0) + added;
    for (int i = count; i-- > 0;) {
        y -= rows_[size_t(i)].height;
        tops_.push_front(y - topBase_);
    }
    // The row that was the oldest has a neighbour above it now: its day
    // divider and run may change.
    if (size_t(count) < rows_.size()) {
        Row& was = rows_[size_t(count)];
        dropLayout(was);
        if (staleRows_) {
            measureStale();
        } else {
            // Only that row: the base moves every row below it by its change,
            // and it and the new rows above it are moved back (a page costs
            // the same however many rows are loaded).
            const int before = was.height;
            measure(count);
            if (const int d = was.height - before; d != 0) {
                topBase_ += d;
                for (int i = 0; i <= count; ++i) tops_[size_t(i)] -= d;
            }
        }
    }
    updateRange();
    restore(a);
    viewport()->update();
}

void MessageList::appended(int count) {
    if (count <= 0) return;
    const int was = int(rows_.size());
    // A key already listed means the source changed otherwise too.
    for (int i = was; i < was + count; ++i)
        if (index_.contains(source_.rowKey(i))) return reload();
    const Anchor a = keyedAnchor();
    for (int i = was; i < was + count; ++i) {
        rows_.emplace_back();
        rows_.back().key = source_.rowKey(i);
        index_.insert(rows_.back().key, i - indexBase_);
    }
    // The row that was the newest has a neighbour below it now: its run may change.
    if (was > 0) dropLayout(rows_[size_t(was - 1)]);
    if (staleRows_) {
        measureStale();
    } else {
        // Only the new rows and the one above them: the rows above keep their tops.
        tops_.resize(rows_.size() + 1);
        for (int i = std::max(0, was - 1); i < int(rows_.size()); ++i) {
            measure(i);
            tops_[size_t(i + 1)] = tops_[size_t(i)] + rows_[size_t(i)].height;
        }
        updateRange();
    }
    restore(a);
    viewport()->update();
}

void MessageList::forget(const Row& row) {
    index_.remove(row.key);
    if (row.rough) --roughLeft_;
}

void MessageList::droppedNewest(int count) {
    count = std::min(count, int(rows_.size()));
    if (count <= 0) return;
    const Anchor a = keyedAnchor();
    for (int k = 0; k < count; ++k) {
        forget(rows_.back());
        rows_.pop_back();
        tops_.pop_back();
    }
    const int n = int(rows_.size());
    std::erase_if(held_, [n](int i) { return i >= n; });
    if (pressRow_ >= n) pressRow_ = -1;
    if (!sel_.key.isEmpty() && !index_.contains(sel_.key)) clearTextSelection();
    if (n > 0) {
        // The row that is the newest now lost its neighbour below: its run may end there.
        Row& last = rows_[size_t(n - 1)];
        dropLayout(last);
        if (staleRows_) {
            measureStale();
        } else {
            const int before = last.height;
            measure(n - 1);
            tops_[size_t(n)] += last.height - before;
        }
    }
    updateRange();
    restore(a);
    viewport()->update();
}

void MessageList::droppedOldest(int count) {
    count = std::min(count, int(rows_.size()));
    if (count <= 0) return;
    const Anchor a = keyedAnchor();
    int gone = 0;
    for (int k = 0; k < count; ++k) {
        forget(rows_.front());
        gone += rows_.front().height;
        rows_.pop_front();
        tops_.pop_front();
    }
    indexBase_ -= count;
    for (int& i : held_) i -= count;
    std::erase_if(held_, [](int i) { return i < 0; });
    pressRow_ = pressRow_ >= count ? pressRow_ - count : -1;
    if (!sel_.key.isEmpty() && !index_.contains(sel_.key)) clearTextSelection();
    // Every row left moves up by what went above it.
    topBase_ -= gone;
    if (!rows_.empty()) {
        // The row that is the oldest now lost its neighbour above: its day
        // divider and run may change; only the rows below it move by that.
        Row& first = rows_.front();
        dropLayout(first);
        if (staleRows_) {
            measureStale();
        } else {
            const int before = first.height;
            measure(0);
            if (const int d = first.height - before; d != 0) {
                topBase_ += d;
                tops_.front() -= d;
            }
        }
    }
    updateRange();
    restore(a);
    viewport()->update();
}

void MessageList::invalidate(const QString& key) {
    const int row = rowOf(key);
    if (row < 0) return;
    // Its text may change: positions in the old one mean nothing there.
    if (key == sel_.key) clearTextSelection();
    // Measured at the next reload or refresh, when the source matches the rows again.
    dropLayout(rows_[size_t(row)]);
    staleRows_ = true;
}

void MessageList::refresh() {
    if (staleRows_) {
        const Anchor a = anchor();
        measureStale();
        restore(a);
    }
    viewport()->update();
}

void MessageList::setOlderSpinner(bool shown) {
    if (spinner_ == shown) return;
    const Anchor a = anchor();
    spinner_ = shown;
    rebuildTops();
    restore(a);
    viewport()->update();
}

void MessageList::dropLayout(Row& row) {
    row.keep = row.keep || bool(row.layout);
    row.layout.reset();
    row.stale = true;
}

void MessageList::measure(int index) {
    Row& row = rows_[size_t(index)];
    row.stale = false;
    if (std::exchange(row.rough, false)) --roughLeft_;
    if (!painter_ || width() <= 0) {
        row.layout.reset();
        row.height = 0;
        row.stale = true;
        return;
    }
    // A whole page (or, after a width change, a slice of rows) is measured at
    // once: only rows that held a layout keep the new one, the others keep
    // their height and painting lays out the few it shows.
    std::unique_ptr<RowLayout> layout = painter_->layout(source_.rowMessage(index), source_.rowState(index), width());
    row.height = layout->height();
    if (std::exchange(row.keep, false)) {
        row.layout = std::move(layout);
        held_.push_back(index);
    } else {
        row.layout.reset();
    }
}

void MessageList::measureStale() {
    measuredWidth_ = width();
    staleRows_ = false;
    for (int i = 0; i < int(rows_.size()); ++i)
        if (rows_[size_t(i)].stale) measure(i);
    rebuildTops();
}

void MessageList::estimateUnmeasured() {
    if (!painter_ || width() <= 0) return;
    const auto unmeasured = [](const Row& r) { return r.stale && r.height == 0 && !r.rough; };
    if (std::count_if(rows_.begin(), rows_.end(), unmeasured) <= kMeasureAtOnce) return;
    qint64 sum = 0;
    int measured = 0;
    for (const Row& r : rows_)
        if (!r.stale && !r.rough) sum += r.height, ++measured;
    const int guess = measured > 0 ? int(sum / measured) : kEstimatedRowHeight;
    for (Row& r : rows_) {
        if (!unmeasured(r)) continue;
        r.height = guess;
        r.stale = false;
        r.rough = true;
    }
}

bool MessageList::sourceHas(int index) const {
    return index < source_.rowCount() && source_.rowKey(index) == rows_[size_t(index)].key;
}

void MessageList::widthChanged() {
    const Anchor a = anchor();
    const QScopedValueRollback guard(settling_, true);
    measuredWidth_ = width();
    held_.clear();
    if (!painter_ || width() <= 0) {
        // Nothing can be measured: every row is stale until there is a width.
        for (auto& r : rows_) {
            dropLayout(r);
            r.rough = false;
        }
        roughLeft_ = 0;
        measureStale();
        restore(a);
        return;
    }
    // Measuring every row of a long history at once stalls the UI: the old
    // heights stand in until the rows are measured, near ones first.
    for (auto& r : rows_) {
        r.keep = r.keep || bool(r.layout);
        r.layout.reset();
        r.stale = false;
        r.rough = true;
    }
    roughLeft_ = int(rows_.size());
    measureNear(a);
    rebuildTops();
    restore(a);
    if (roughLeft_ > 0) slices_->start();
}

bool MessageList::measureNear(const Anchor& a) {
    const int n = int(rows_.size());
    if (roughLeft_ == 0 || n == 0) return false;
    const int vh = viewport()->height(), margin = int(vh * kLayoutMargin);
    bool any = false;
    const auto take = [&](int i) {
        if (rows_[size_t(i)].rough && sourceHas(i)) {
            measure(i);
            any = true;
        }
        return rows_[size_t(i)].height;
    };
    // Pixels to cover below the anchor row's top, then above it (with what
    // the newest end left unused: the view cannot scroll past it).
    int start = n, down = 0;
    if (!a.newest) {
        start = rowOf(a.key);
        if (start < 0) start = std::max(0, firstVisible());
        down = vh + margin - a.delta;
        int i = start;
        for (; i < n && down > 0; ++i) down -= take(i);
    } else {
        down = vh;
    }
    int up = margin + std::max(0, down);
    for (int i = start - 1; i >= 0 && up > 0; --i) up -= take(i);
    return any;
}

void MessageList::settle(const Anchor& a) {
    const QScopedValueRollback guard(settling_, true);
    if (!measureNear(a)) return;
    rebuildTops();
    restore(a);
}

void MessageList::measureSlice() {
    if (roughLeft_ == 0 || rows_.empty()) return;
    const Anchor a = anchor();
    const QScopedValueRollback guard(settling_, true);
    const int n = int(rows_.size());
    int centre = a.newest ? n - 1 : rowOf(a.key);
    if (centre < 0) centre = std::max(0, firstVisible());
    QElapsedTimer spent;
    spent.start();
    int measured = 0;
    // Outward from the viewport: the rows the user reaches first are exact first.
    // The time budget counts only once a row is measured: a slice preempted
    // while it skips measured rows would otherwise end the slices for good.
    for (int d = 0; d < n && measured < kSliceRows && (measured == 0 || spent.nsecsElapsed() < 4'000'000); ++d) {
        for (const int i : {centre + d, centre - d - 1}) {
            if (i < 0 || i >= n || !rows_[size_t(i)].rough || !sourceHas(i)) continue;
            measure(i);
            ++measured;
        }
    }
    if (measured == 0) return;  // the rest wait for the source to be reloaded
    rebuildTops();
    restore(a);
    viewport()->update();
    if (roughLeft_ > 0) slices_->start();
}

void MessageList::rebuildTops() {
    tops_.resize(rows_.size() + 1);
    topBase_ = 0;
    int y = spinner_ ? kSpinnerHeight : 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        tops_[i] = y;
        y += rows_[i].height;
    }
    tops_[rows_.size()] = y;
    updateRange();
}

int MessageList::contentHeight() const {
    return top(int(rows_.size()));
}

void MessageList::updateRange() {
    const int max = std::max(0, contentHeight() - viewport()->height());
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, max);
}

int MessageList::topPad() const {
    return std::max(0, viewport()->height() - contentHeight());
}

int MessageList::offset() const {
    return verticalScrollBar()->maximum() - verticalScrollBar()->value();
}

int MessageList::maxOffset() const {
    return verticalScrollBar()->maximum();
}

void MessageList::setOffset(int offset) {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum() - std::clamp(offset, 0, maxOffset()));
}

void MessageList::animateToOffset(int target, int ms) {
    if (animation_) animation_->stop();
    auto* anim = new QVariantAnimation(this);
    animation_ = anim;
    anim->setStartValue(offset());
    anim->setEndValue(std::clamp(target, 0, maxOffset()));
    anim->setDuration(ms);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setOffset(v.toInt()); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

MessageList::Anchor MessageList::anchor() const {
    if (rows_.empty() || offset() <= 0) return {};
    const int i = firstVisible();
    if (i < 0) return {};
    return {false, rows_[size_t(i)].key, top(i) - verticalScrollBar()->value()};
}

MessageList::Anchor MessageList::keyedAnchor() const {
    const int i = firstVisible();
    if (i < 0) return {};
    return {false, rows_[size_t(i)].key, top(i) - verticalScrollBar()->value()};
}

void MessageList::restore(const Anchor& a) {
    QScrollBar* bar = verticalScrollBar();
    if (a.newest) {
        bar->setValue(bar->maximum());
        return;
    }
    const int row = rowOf(a.key);
    if (row >= 0) bar->setValue(top(row) - a.delta);
}

int MessageList::firstVisible() const {
    if (rows_.empty()) return -1;
    const int y = verticalScrollBar()->value() - topPad();
    // The last row whose top is at or above the viewport's top.
    auto end = tops_.begin() + qsizetype(rows_.size());
    auto it = std::upper_bound(tops_.begin(), end, y - topBase_);
    return std::max(0, int(it - tops_.begin()) - 1);
}

std::pair<int, int> MessageList::rowsInView() const {
    const int first = firstVisible();
    if (first < 0) return {-1, -1};
    const int bottom = verticalScrollBar()->value() - topPad() + viewport()->height();
    // The last row whose top is above the viewport's bottom.
    auto end = tops_.begin() + qsizetype(rows_.size());
    auto it = std::lower_bound(tops_.begin(), end, bottom - topBase_);
    return {first, std::max(first, int(it - tops_.begin()) - 1)};
}

std::vector<int> MessageList::visibleRows() const {
    std::vector<int> out;
    if (!isVisible() || viewport()->height() <= 0) return out;
    const int origin = topPad() - verticalScrollBar()->value();
    const int vh = viewport()->height();
    for (int i = std::max(0, firstVisible()); i < int(rows_.size()); ++i) {
        const int y = origin + top(i);
        if (y >= vh) break;
        if (y + rows_[size_t(i)].height > 0) out.push_back(i);
    }
    return out;
}

QStringList MessageList::visibleKeys() const {
    QStringList out;
    for (int i : visibleRows()) out << rows_[size_t(i)].key;
    return out;
}

std::vector<const imsdk::ImMessage*> MessageList::visibleMessages() const {
    std::vector<const imsdk::ImMessage*> out;
    // A source changed and not yet reloaded may hold another message at that
    // index: such a row is left out until the list matches again.
    const int count = source_.rowCount();
    for (int i : visibleRows())
        if (i < count && source_.rowKey(i) == rows_[size_t(i)].key) out.push_back(&source_.rowMessage(i));
    return out;
}

int MessageList::rowAt(const QPoint& pos) const {
    if (rows_.empty()) return -1;
    const int y = pos.y() + verticalScrollBar()->value() - topPad();
    if (y < top(0) || y >= top(int(rows_.size()))) return -1;
    auto end = tops_.begin() + qsizetype(rows_.size());
    auto it = std::upper_bound(tops_.begin(), end, y - topBase_);
    return int(it - tops_.begin()) - 1;
}

QString MessageList::keyAt(const QPoint& pos) const {
    const int i = rowAt(pos);
    return i < 0 ? QString() : rows_[size_t(i)].key;
}

std::optional<RowState> MessageList::stateOf(const QString& key) const {
    for (int i = source_.rowCount(); i-- > 0;)
        if (source_.rowKey(i) == key) return source_.rowState(i);
    return std::nullopt;
}

bool MessageList::centerOn(const QString& key, bool animated) {
    const int i = rowOf(key);
    if (i < 0) return false;
    if (roughLeft_ > 0) {
        // The rows around the target are measured first: its centre is exact.
        const Anchor here = anchor();
        const QScopedValueRollback guard(settling_, true);
        if (measureNear({false, key, 0})) {
            rebuildTops();
            restore(here);
        }
    }
    const int centre = top(i) + rows_[size_t(i)].height / 2;
    const int value = std::clamp(centre - viewport()->height() / 2, 0, maxOffset());
    const int target = maxOffset() - value;
    if (animated)
        animateToOffset(target);
    else
        setOffset(target);
    return true;
}

int MessageList::layoutsHeld() const {
    return int(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return bool(r.layout); }));
}

void MessageList::trimLayouts(int first, int last) {
    const int margin = int(viewport()->height() * kLayoutMargin);
    const int value = verticalScrollBar()->value() - topPad();
    const int keepFrom = value - margin, keepTo = value + viewport()->height() + margin;
    // A row laid out again after invalidate() is listed twice: once is enough.
    std::sort(held_.begin(), held_.end());
    held_.erase(std::unique(held_.begin(), held_.end()), held_.end());
    size_t kept = 0;
    for (const int i : held_) {
        Row& r = rows_[size_t(i)];
        if (!r.layout) continue;
        const bool shown = i >= first && i <= last;
        if (!shown && (top(i) + r.height < keepFrom || top(i) > keepTo)) {
            r.layout.reset();
            continue;
        }
        held_[kept++] = i;
    }
    held_.resize(kept);
}

void MessageList::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width(), vh = viewport()->height();
    const int origin = topPad() - verticalScrollBar()->value();
    if (spinner_ && origin + kSpinnerHeight > 0) {
        p.setPen(TgX::tg(this).textMuted);
        p.setFont(uiFont(13));
        p.drawText(QRect(0, origin, w, kSpinnerHeight), Qt::AlignCenter, QStringLiteral("• • •"));
    }
    const int first = firstVisible();
    int last = first;
    for (int i = std::max(0, first); i < int(rows_.size()); ++i) {
        const int y = origin + top(i);
        if (y >= vh) break;
        last = i;
        Row& r = rows_[size_t(i)];
        if (!r.layout && painter_ && !r.stale && !r.rough) {
            r.layout = painter_->layout(source_.rowMessage(i), source_.rowState(i), w);
            r.height = r.layout->height();  // same width: same height
            held_.push_back(i);
        }
        if (isPicked_) {
            const bool on = isPicked_(r.key);
            const Tg& tg = TgX::tg(this);
            if (on) {
                QColor tint = tg.accent;
                tint.setAlphaF(0.12);
                p.fillRect(QRect(0, y, viewport()->width(), r.height), tint);
            }
            const QRectF mark(kPickGutter / 2.0 - 11, y + r.height / 2.0 - 11, 22, 22);
            p.setPen(on ? Qt::NoPen : QPen(tg.textMuted, 1.5));
            p.setBrush(on ? tg.accent : Qt::transparent);
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
            if (on) paintGlyph(p, Glyph::check, mark.adjusted(4, 4, -4, -4), tg.onAccent);
            p.save();
            p.translate(kPickGutter, 0);
        }
        if (r.layout) {
            r.layout->paint(p, QRect(0, y, w, r.height), source_.rowState(i));
            paintSelection(p, i, QRect(0, y, w, r.height));
        }
        if (isPicked_) p.restore();
    }
    trimLayouts(first, last);
}

void MessageList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (width() != measuredWidth_) return widthChanged();
    const Anchor a = anchor();
    updateRange();
    restore(a);
}

void MessageList::scrollContentsBy(int, int) {
    // Scrolled among rows measured at an older width: those now in reach are
    // measured, the first row shown stays where the scroll put it.
    if (roughLeft_ > 0 && !settling_) settle(anchor());
    viewport()->update();
    emit scrolled();
}

void MessageList::wheelEvent(QWheelEvent* event) {
    const int was = verticalScrollBar()->value();
    QAbstractScrollArea::wheelEvent(event);
    // At either end (or in a list shorter than its viewport) the wheel moves
    // nothing, yet asking for more history there must still work.
    if (verticalScrollBar()->value() == was) emit scrolled();
}

RowHit MessageList::hitAt(const QPoint& pos, QString* key) const {
    const int row = rowAt(pos);
    if (row < 0 || isPicked_) return {};
    const Row& r = rows_[size_t(row)];
    if (key) *key = r.key;
    if (!r.layout) return {};
    const int y = topPad() - verticalScrollBar()->value() + top(row);
    return r.layout->hitTest(pos - QPoint(0, y));
}

void MessageList::mousePressEvent(QMouseEvent* event) {
    pressRow_ = event->buttons() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    pressAt_ = event->position().toPoint();
    if (event->button() == Qt::LeftButton) pressForSelection(pressAt_);
    QAbstractScrollArea::mousePressEvent(event);
}

void MessageList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos);
    if (event->button() == Qt::LeftButton && releaseSelection()) {
        // A drag over text selected it: no click.
    } else if (isPicked_ && row >= 0 && row == pressRow_ && (pos - pressAt_).manhattanLength() < 18) {
        emit pickToggled(rows_[size_t(row)].key);
    } else if (row >= 0 && row == pressRow_ && (pos - pressAt_).manhattanLength() < 18) {
        Row& r = rows_[size_t(row)];
        RowHit hit;
        const int y = topPad() - verticalScrollBar()->value() + top(row);
        if (r.layout) hit = r.layout->hitTest(pos - QPoint(0, y));
        emit rowClicked(r.key, hit);
    }
    pressRow_ = -1;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

}  // namespace fenk::ui::chat

#include "moc_message_list.cpp"
