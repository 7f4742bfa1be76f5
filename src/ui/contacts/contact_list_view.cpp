/*
 * Paints the contacts tab as one flat list of items: the fixed entries, then a header for each run
 * of friends with the same initial letter, then an optional empty notice. setFriends rebuilds that
 * list and asks the base class to lay out the rows again; height, selection and painting all read
 * the item's kind by row number. Because equal letters are grouped only when adjacent, the friends
 * have to arrive sorted. The request count is kept apart from the items, so changing it needs a
 * repaint but no rebuild.
 */
#include "ui/contacts/contact_list_view.h"

#include <QPainter>

#include "services/i18n.h"
#include "ui/chats/badge.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/glyphs.h"
#include "util/text/text_util.h"

namespace fenk::ui::contacts {
namespace {

struct EntrySpec {
    ContactListView::Entry entry;
    const char* key;
    Glyph glyph;
    QRgb circle;
};
// paintRow indexes this table by the enum's value, so its order has to match Entry: groups is 1
// and must stay the second line. It also sets the order on screen.
constexpr EntrySpec kEntries[] = {
    {ContactListView::Entry::newFriends, "contacts.newFriends", Glyph::personAdd, 0xFFF59E0B},
    {ContactListView::Entry::groups, "contacts.groups", Glyph::group, 0xFF22A06B},
    {ContactListView::Entry::tags, "contacts.tags", Glyph::label, 0xFF3B82F6},
    {ContactListView::Entry::bots, "contacts.bots", Glyph::robot, 0xFF8B5CF6},
    {ContactListView::Entry::blacklist, "blacklist.title", Glyph::block, 0xFF64748B},
};

}  // namespace

ContactListView::ContactListView(QWidget* parent)
    : PaintedList(parent), avatars_(new AvatarPainter([this] { viewport()->update(); }, this)) {
    setObjectName("contactList");
    // Puts the fixed entries in place before any friends are loaded, without the empty notice.
    setFriends({}, false);
    themes().changed.watch(this, [this](quint64) { viewport()->update(); });
}

namespace {

// Whether a text equals UTF-8 bytes; ASCII, the usual case, is compared
// without converting.
bool sameAsUtf8(const QString& text, std::string_view utf8) {
    const qsizetype n = text.size();
    const QChar* units = text.constData();
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // From the first byte outside ASCII, positions in the two texts no longer match, so the
        // whole text is converted and compared instead.
        if (c >= 0x80) return text == QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        if (qsizetype(i) >= n || units[i].unicode() != c) return false;
    }
    // Reached only when all bytes were ASCII, where one byte is one unit. It rejects a longer text
    // that merely begins the same, such as "Anna" against "Ann".
    return n == qsizetype(utf8.size());
}

// How far past a changed friend the earlier rows are searched for the next
// one: a few friends removed in a row still find the rows after them.
constexpr int kReuseLookahead = 8;

}  // namespace

// Searches at most eight person rows from the cursor; headers and entries are skipped without
// counting. If old rows are A, B, C, D and B was removed, C is found on the second try and the
// cursor moves on to D. A friend without a match is built from the record and leaves the cursor
// alone, so one new friend does not spoil reuse for those after it.
ContactListView::Item ContactListView::personItem(const Json& f, std::vector<Item>& previous, size_t& cursor) {
    if (const auto utf8 = contacts_tab::friendShownUtf8(f)) {
        int tried = 0;
        for (size_t i = cursor; i < previous.size() && tried < kReuseLookahead; ++i) {
            Item& old = previous[i];
            if (old.kind != Item::person) continue;
            ++tried;
            if (sameAsUtf8(old.id, utf8->userID) && sameAsUtf8(old.text, utf8->name) &&
                sameAsUtf8(old.faceURL, utf8->faceURL)) {
                // The row's texts are moved out, so the cursor must go past it; a later search
                // would otherwise compare against emptied strings.
                cursor = i + 1;
                return std::move(old);
            }
        }
    }
    contacts_tab::FriendShown shown = contacts_tab::friendShown(f);
    return Item{Item::person, Entry::newFriends, std::move(shown.name), std::move(shown.userID),
                std::move(shown.faceURL)};
}

void ContactListView::setFriends(const std::vector<Json>& friends, bool showEmpty) {
    // A refresh hands over the same friends with a few changed: a friend whose
    // texts are those of an earlier row (in the same order) takes that row's
    // texts back instead of converting and allocating them again.
    std::vector<Item> previous;
    // The swap leaves items_ empty for refilling while the old rows stay readable in previous
    // until the method returns.
    previous.swap(items_);
    size_t cursor = 0;
    // A header at most per friend: the list never grows while it is filled.
    items_.reserve(std::size(kEntries) + 2 * friends.size() + 1);
    for (const auto& e : kEntries) items_.push_back(Item{Item::entry, e.entry, i18n::t(e.key), {}, {}});
    char16_t last = 0;
    for (const Json& f : friends) {
        Item person = personItem(f, previous, cursor);
        const char16_t letter = text_util::initialLetterOf(person.text);
        // The size test forces a header before the first friend, whatever its letter; after that a
        // header appears only where the letter changes. Anna, Ben, Bob give A, Anna, B, Ben, Bob.
        if (items_.size() == std::size(kEntries) || letter != last)
            items_.push_back(Item{Item::header, Entry::newFriends, text_util::initialLetter(person.text), {}, {}});
        last = letter;
        items_.push_back(std::move(person));
    }
    if (showEmpty && friends.empty())
        items_.push_back(Item{Item::empty, Entry::newFriends, i18n::t("app.contactsTab.empty"), {}, {}});
    relayoutRows();
}

void ContactListView::setRequestCount(int count) {
    requests_ = count;
    viewport()->update();
}

bool ContactListView::selectable(int row) const {
    const auto kind = items_[size_t(row)].kind;
    return kind == Item::entry || kind == Item::person;
}

int ContactListView::rowHeight(int row, int) const {
    switch (items_[size_t(row)].kind) {
    case Item::entry: return 56;
    case Item::header: return 28;
    case Item::person: return 60;
    case Item::empty: return 140;
    }
    return 56;
}

void ContactListView::paintRow(QPainter& p, int row, const QRect& r, RowState state) {
    const Tg& tg = TgX::tg(this);
    const Item& it = items_[size_t(row)];
    p.setRenderHint(QPainter::Antialiasing);
    if (it.kind == Item::header) {
        p.fillRect(r, tg.bgGrouped);
        p.setPen(tg.textMuted);
        p.setFont(uiFont(13, 600));
        p.drawText(r.adjusted(20, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, it.text);
        return;
    }
    if (it.kind == Item::empty) {
        p.setPen(tg.textMuted);
        p.setFont(uiFont(14));
        p.drawText(r.adjusted(32, 0, -32, 0), Qt::AlignCenter | Qt::TextWordWrap, it.text);
        return;
    }
    if (state.pressed)
        p.fillRect(r, tg.fill);
    else if (state.hovered || state.current)
        p.fillRect(r, mixColor(tg.bg, tg.fill, 0.5));
    const int size = it.kind == Item::entry ? 38 : 42;
    // The added 1 makes up for the centre being rounded down. In a 60 px row from 0 the centre is
    // 29, so a 42 px picture spans 9 to 50 with 9 px free above and below.
    const QRect icon(r.left() + 20, r.center().y() - size / 2 + 1, size, size);
    if (it.kind == Item::entry) {
        const auto& entry = kEntries[int(it.which)];
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(entry.circle));
        p.drawEllipse(icon);
        paintGlyph(p, entry.glyph, QRectF(icon).adjusted(9, 9, -9, -9), Qt::white);
    } else {
        avatars_->paint(p, icon, it.id, it.text, it.faceURL);
    }
    // A QRect's right edge is its last pixel, so 15 leaves a gap of 14 px between icon and text.
    const int left = icon.right() + 15;
    int right = r.right() - 20;
    if (it.kind == Item::entry && it.which == Entry::newFriends && requests_ > 0) {
        const QFont font = chats::badgeFont();
        // Moves the text's right limit to the left of the badge, so a long label is shortened
        // instead of running under it.
        right -= chats::paintBadge(p, right, r.center().y(), QString::number(requests_), tg.danger,
                                   Qt::white, font) +
                 chats::kBadgeGap;
    }
    p.setPen(tg.textMain);
    p.setFont(uiFont(15.5));
    p.drawText(QRect(left, r.top(), right - left, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(it.text, Qt::ElideRight, right - left));
    // The line is left out where the next row is of another kind or there is none, so it separates
    // only rows within a group.
    const bool lastOfGroup = row + 1 >= count() || items_[size_t(row) + 1].kind != it.kind;
    if (!lastOfGroup) p.fillRect(QRectF(left, r.bottom() + 0.5, r.right() - left, 0.5), tg.line);
}

}  // namespace fenk::ui::contacts

#include "moc_contact_list_view.cpp"
