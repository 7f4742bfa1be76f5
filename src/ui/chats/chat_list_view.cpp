/*
 * Paints the conversation list from pointers to conversations it does not own. setConversations
 * stores them with the address and size of their source vector, and current() checks both before
 * the pointers are used. For each painted row cachedFor derives the row's data again if the
 * conversation's revision or the list's generation has moved, layoutRow shortens its texts to the
 * width, and paintRow draws them. setContext raises the generation when something the texts depend
 * on has changed.
 */
#include "ui/chats/chat_list_view.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>

#include "services/i18n.h"
#include "ui/chats/badge.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::chats {

using chats_tab::ChatRow;

ChatListView::ChatListView(QWidget* parent)
    : PaintedList(parent), avatars_(new AvatarPainter([this] { viewport()->update(); }, this)) {
    setObjectName("chatList");
    buildFonts();
    themes().changed.watch(this, [this](quint64) { viewport()->update(); });
}

ChatListView::~ChatListView() = default;

void ChatListView::buildFonts() {
    nameFont_ = uiFont(16.5, 600);
    lineFont_ = uiFont(14.5);
    timeFont_ = uiFont(12.5);
    badgeFont_ = badgeFont();
}

void ChatListView::setConversations(std::vector<const imsdk::ImConversation*> rows,
                                    const std::vector<imsdk::ImConversation>* source) {
    rows_ = std::move(rows);
    source_ = source;
    // Noted apart from source_ because the owner may change the vector in place; current()
    // compares these with what it finds later.
    sourceData_ = source ? source->data() : nullptr;
    sourceSize_ = source ? source->size() : 0;
    // Comes after the fields above, since trimming reads the new rows and needs current() to hold.
    trimCache();
    relayoutRows();
}

// A vector that moved or changed size leaves the row pointers unusable until setConversations runs
// again. Without a source there is nothing to compare and the rows count as current.
bool ChatListView::current() const {
    return !source_ || (source_->data() == sourceData_ && source_->size() == sourceSize_);
}

const imsdk::ImConversation* ChatListView::conversationAt(int row) const {
    return current() && row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : nullptr;
}

// Answers -1 both for an unknown conversation and while the rows are out of date.
int ChatListView::indexOf(const QString& conversationID) const {
    if (!current()) return -1;
    const std::string id = conversationID.toStdString();
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->conversationID() == id) return int(i);
    return -1;
}

void ChatListView::setContext(const chats_tab::RowContext& context) {
    // Row texts depend on "now" only through its date (today, this week, this year).
    const auto day = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).date(); };
    const bool same = context.me == context_.me && context.edits == context_.edits &&
                      context.typing == context_.typing && context.reads == context_.reads &&
                      day(context.nowMs) == day(context_.nowMs);
    // Stored even when nothing relevant changed, so the later time is kept for rows derived
    // afterwards.
    context_ = context;
    if (!same) invalidateRows();
}

// Raising the number outdates the cached rows without visiting them; each is derived again when it
// is next needed.
void ChatListView::invalidateRows() {
    ++generation_;
    viewport()->update();
}

void ChatListView::setSelectedID(std::optional<QString> conversationID) {
    if (selectedID_ == conversationID) return;
    selectedID_ = std::move(conversationID);
    viewport()->update();
}

ChatListView::Cached& ChatListView::cachedFor(int row) {
    const imsdk::ImConversation& c = *rows_[size_t(row)];
    const QString id = QString::fromStdString(c.conversationID());
    // Trimming waits until the cache holds twice its limit, so it does not run for each new row.
    // It must precede the lookup below, because it replaces the hash and would leave the reference
    // dangling.
    if (cache_.size() >= 2 * kMaxCachedRows && !cache_.contains(id)) trimCache();
    Cached& entry = cache_[id];
    if (entry.generation != generation_ || entry.revision != c.revision()) {
        entry.revision = c.revision();
        entry.generation = generation_;
        entry.row = chats_tab::rowOf(c, context_);
        ++derived_;
        // No real width equals -1, so layoutRow is forced to shorten the new texts.
        entry.layoutWidth = -1;
    }
    return entry;
}

// Gives an empty row while the list is out of date; otherwise row must be in range. The reference
// holds only until the cache changes.
const ChatRow& ChatListView::rowData(int row) {
    static const ChatRow none{};
    return current() ? cachedFor(row).row : none;
}

void ChatListView::trimCache() {
    // The loop below follows the row pointers, so an outdated list is left untrimmed.
    if (cache_.size() <= kMaxCachedRows || !current()) return;
    // Keep the rows around the viewport; the rest are derived again if shown.
    QHash<QString, Cached> kept;
    const int first = std::max(0, rowAt(0));
    // With first row 10 and a viewport eight rows high, last is 10 + 8 + 2 = 20. The extra two
    // cover rows cut off at the edges.
    const int last = std::min(count() - 1, first + viewport()->height() / kRowHeight + 2);
    for (int i = first; i <= last && i < int(rows_.size()); ++i) {
        const QString id = QString::fromStdString(rows_[size_t(i)]->conversationID());
        auto it = cache_.find(id);
        if (it != cache_.end()) kept.insert(id, std::move(*it));
    }
    cache_ = std::move(kept);
}

namespace {

// A message still on its way: a small clock, as the bubble shows it.
void paintListClock(QPainter& p, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // In a box of 16 the pen is max(1.2, 1.33) = 1.33 wide and the circle's radius is 6.08; a
    // smaller box keeps at least 1.2 so the lines stay visible.
    p.setPen(QPen(color, std::max<qreal>(1.2, box.width() / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const qreal r = box.width() * 0.38;
    p.drawEllipse(c, r, r);
    p.drawLine(c, c + QPointF(0, -r * 0.6));
    p.drawLine(c, c + QPointF(r * 0.45, r * 0.25));
    p.restore();
}

constexpr int kPadLeft = 20, kPadRight = 16, kGap = 12;
constexpr int kMarkSize = 15, kMarkGap = 4;

// Width of the marks after a one-to-one chat's name (heart, live pin, streak).
int nameMarksWidth(const ChatRow& r, const QFont& streakFont) {
    // A heart and a live pin take 2 * (4 + 15) = 38. paintRow advances by the same steps, so
    // change both together.
    int w = 0;
    if (r.couple) w += kMarkGap + kMarkSize;
    if (r.liveShare) w += kMarkGap + kMarkSize;
    if (!r.streak.isEmpty()) w += kMarkGap + QFontMetrics(streakFont).horizontalAdvance(r.streak);
    return w;
}
}  // namespace

void ChatListView::layoutRow(Cached& c, int width) {
    // The texts depend only on the row and the width, so repainting at the same width reuses them;
    // cachedFor resets the width when the row changes.
    if (c.layoutWidth == width) return;
    c.layoutWidth = width;
    const ChatRow& r = c.row;
    const int textLeft = kPadLeft + kAvatarSize + kGap;
    // First line: the name shares its width with the icons and the time on the right.
    int right = width - kPadRight - QFontMetrics(timeFont_).horizontalAdvance(r.time);
    if (r.tick) right -= 20;
    if (r.muted) right -= 20;
    // 21 is the group icon's 17 and a gap of 4; the 8 keeps the name and its marks off the icons
    // and time. paintRow uses the same numbers.
    int nameWidth = right - textLeft - 8 - (r.group ? 21 : 0) - nameMarksWidth(r, timeFont_);
    c.name = QFontMetrics(nameFont_).elidedText(r.name, Qt::ElideRight, std::max(0, nameWidth));
    // Second line: the text shares its width with the badges.
    int lineRight = width - kPadRight;
    if (r.mention) lineRight -= kBadgeHeight + kBadgeGap;
    // An unread badge 28 wide and a pin take 28 + 6 + 16 + 6 = 56 from the line.
    if (!r.unread.isEmpty()) lineRight -= badgeWidth(r.unread, badgeFont_) + kBadgeGap;
    if (r.showPin) lineRight -= 16 + kBadgeGap;
    QFontMetrics lm(lineFont_);
    int lineWidth = lineRight - textLeft;
    // The entry is reused, so the label of an earlier draft has to go when the row no longer shows
    // one.
    c.draftLabel.clear();
    if (r.lineKind == ChatRow::Line::draft) {
        c.draftLabel = i18n::t("app.chatsTab.draft") + " ";
        // The label is never shortened: its width comes off first and the draft's text gets what
        // remains.
        lineWidth -= lm.horizontalAdvance(c.draftLabel);
    }
    c.line = lm.elidedText(r.line, Qt::ElideRight, std::max(0, lineWidth));
}

void ChatListView::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    // A list replaced since the rows were taken is painted once they are taken again.
    if (!current()) return;
    // The reference is used to the end of this function, so nothing below may add to or trim the
    // cache.
    Cached& c = cachedFor(row);
    layoutRow(c, rect.width());
    const ChatRow& r = c.row;
    const Tg& tg = TgX::tg(this);
    const bool selected = selectedID_ && *selectedID_ == r.id;
    // The first match wins: selection covers pressing, pressing covers the pinned tint, and a
    // pinned row shows hovering as a stronger tint.
    if (selected)
        p.fillRect(rect, mixColor(tg.bg, tg.accent, 0.08));
    else if (state.pressed)
        p.fillRect(rect, tg.fill);
    else if (r.pinned)
        p.fillRect(rect, mixColor(tg.bg, tg.fill, state.hovered ? 1.0 : 0.6));
    else if (state.hovered || state.current)
        p.fillRect(rect, mixColor(tg.bg, tg.fill, 0.5));
    // Drawn after the background so that no fill covers it.
    if (state.current && hasFocus())
        p.fillRect(QRect(rect.left(), rect.top(), 3, rect.height()), tg.accent);

    const int avatarTop = rect.top() + (rect.height() - kAvatarSize) / 2;
    avatars_->paint(p, QRect(rect.left() + kPadLeft, avatarTop, kAvatarSize, kAvatarSize),
                    r.avatarID, r.name, r.faceURL);

    p.setRenderHint(QPainter::Antialiasing);
    const int textLeft = rect.left() + kPadLeft + kAvatarSize + kGap;
    // QRect::right() is left + width - 1, hence the + 1: a row from 0 and 300 wide gives 299 - 16
    // + 1 = 284.
    const int right = rect.right() - kPadRight + 1;
    const int line1 = rect.top() + 14, line1H = 24;
    const int line2 = rect.top() + 40, line2H = 22;

    // First line, from the right: time, tick, muted bell.
    int x = right;
    p.setFont(timeFont_);
    const QFontMetrics tm(timeFont_);
    const int timeW = tm.horizontalAdvance(r.time);
    QFont timeFont = timeFont_;
    if (r.timeAccent) timeFont.setWeight(QFont::DemiBold);
    p.setFont(timeFont);
    p.setPen(r.timeAccent ? tg.accent : tg.textMuted);
    p.drawText(QRect(x - timeW - 4, line1, timeW + 4, line1H), Qt::AlignRight | Qt::AlignVCenter,
               r.time);
    x -= timeW + 4;
    // Without a value no mark is drawn and no space is used; layoutRow takes off the same 20.
    if (r.tick) {
        const QRectF box(x - 18, line1 + (line1H - 16) / 2.0, 16, 16);
        if (*r.tick == Delivery::failed)
            paintGlyph(p, Glyph::error, box, tg.danger);
        else if (*r.tick == Delivery::sending)
            paintListClock(p, box, tg.textMuted);
        else {
            // Both read states get two ticks, but only allRead gets the read colour; the remaining
            // states get one tick.
            const bool twice = *r.tick == Delivery::read || *r.tick == Delivery::allRead;
            paintGlyph(p, twice ? Glyph::doubleTick : Glyph::tick, box,
                       *r.tick == Delivery::allRead ? tg.readTick : tg.textMuted);
        }
        x -= 20;
    }
    if (r.muted) {
        paintGlyph(p, Glyph::mutedBell, QRectF(x - 18, line1 + (line1H - 15) / 2.0, 15, 15),
                   tg.textMuted);
        x -= 20;
    }

    // First line, from the left: the group or channel icon, then the name.
    int nameLeft = textLeft;
    if (r.group) {
        paintGlyph(p, r.channel ? Glyph::loudspeaker : Glyph::group,
                   QRectF(nameLeft, line1 + (line1H - 17) / 2.0, 17, 17), tg.textSoft);
        nameLeft += 21;
    }
    p.setFont(nameFont_);
    p.setPen(tg.textMain);
    const int marksW = nameMarksWidth(r, timeFont_);
    p.drawText(QRect(nameLeft, line1, std::max(0, x - nameLeft - 8 - marksW), line1H),
               Qt::AlignLeft | Qt::AlignVCenter, c.name);
    if (marksW > 0) {
        // Measured from the shortened name, so the marks follow directly after it instead of
        // standing at the right edge.
        int mx = nameLeft + QFontMetrics(nameFont_).horizontalAdvance(c.name);
        const qreal markTop = line1 + (line1H - kMarkSize) / 2.0;
        if (r.couple) {
            paintGlyph(p, Glyph::heart, QRectF(mx + kMarkGap, markTop, kMarkSize, kMarkSize), tg.danger);
            mx += kMarkGap + kMarkSize;
        }
        if (r.liveShare) {
            paintGlyph(p, Glyph::location, QRectF(mx + kMarkGap, markTop, kMarkSize, kMarkSize),
                       tg.accent);
            mx += kMarkGap + kMarkSize;
        }
        if (!r.streak.isEmpty()) {
            p.setFont(timeFont_);
            p.setPen(tg.textSoft);
            p.drawText(QRect(mx + kMarkGap, line1, x - mx, line1H), Qt::AlignLeft | Qt::AlignVCenter,
                       r.streak);
        }
    }

    // Second line, from the right: pin, unread badge, mention badge.
    int bx = right;
    const int badgeMid = line2 + line2H / 2;
    if (r.showPin) {
        paintGlyph(p, Glyph::pin, QRectF(bx - 16, badgeMid - 8, 16, 16), tg.textMuted);
        bx -= 16 + kBadgeGap;
    }
    if (!r.unread.isEmpty()) {
        // paintBadge answers the width it used: from an edge at 284, a badge 28 wide moves the
        // next one to 250.
        bx -= paintBadge(p, bx, badgeMid, r.unread, r.muted ? tg.badgeMuted : tg.accent,
                         r.muted ? tg.onBadgeMuted : tg.onAccent, badgeFont_) +
              kBadgeGap;
    }
    // Stands left of the unread badge and keeps the accent colour in muted chats too, so a mention
    // still stands out.
    if (r.mention) bx -= paintBadge(p, bx, badgeMid, "@", tg.accent, tg.onAccent, badgeFont_) + kBadgeGap;

    p.setFont(lineFont_);
    int lx = textLeft;
    // layoutRow fills the label only for drafts; the text then starts where the label ends.
    if (!c.draftLabel.isEmpty()) {
        p.setPen(tg.danger);
        p.drawText(QRect(lx, line2, bx - lx, line2H), Qt::AlignLeft | Qt::AlignVCenter,
                   c.draftLabel);
        lx += QFontMetrics(lineFont_).horizontalAdvance(c.draftLabel);
    }
    p.setPen(r.lineKind == ChatRow::Line::typing ? tg.accent : tg.textSoft);
    p.drawText(QRect(lx, line2, std::max(0, bx - lx), line2H), Qt::AlignLeft | Qt::AlignVCenter,
               c.line);
}

}  // namespace fenk::ui::chats

#include "moc_chat_list_view.cpp"
