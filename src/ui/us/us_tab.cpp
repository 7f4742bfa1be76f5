/*
 * Draws the Us tab as one flat, painted list of rows and turns taps on them into actions.
 * rebuild() derives the rows from the conversations, pair status and circle groups; painting and
 * tapping then use a row's ids to look up the live objects again. Rows therefore hold copies and
 * no pointers, and an object that has gone since the last rebuild has to be expected in each
 * handler. Button and chevron positions are computed twice, in painting and in tap(), and must
 * agree. A stacked widget swaps the list for the unlock view while the lock is on, and an add
 * button offers the same two actions as the add rows.
 */
#include "ui/us/us_tab.h"

#include "im/couple/couple.h"
#include "im/kinds/im_message_rules.h"
#include "im/pairs/pairs.h"
#include "im/session/im.h"
#include "im/social/social_stores.h"
#include "im/streaks/streaks.h"
#include "engine/clock.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/kit/navigator.h"
#include "ui/nav/nav.h"
#include "ui/nav/split.h"
#include "ui/theme/theme_controller.h"
#include "ui/us/pair_flows.h"
#include "ui/us/us_actions.h"
#include "ui/us/us_lock_page.h"
#include "ui/us/peer_info.h"
#include "ui/us/us_state.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"
#include "util/text/text_util.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace fenk::ui::us {

using i18n::t;
using Kind = UsList::Kind;

// Returns a reference to one function-local static, so the same call serves to set the hook and to
// run it. It is empty until somebody assigns it, which is why tap() and menuFor() test it before
// calling.
std::function<QWidget*(const QString& peerID)>& pairPageHook() {
    static std::function<QWidget*(const QString&)> hook;
    return hook;
}

namespace {

constexpr int kPad = 16;
// Lower limit of an invitation button's width; kButtonMaxW is the upper one. Both are applied in
// inviteButtons().
constexpr int kButtonW = 64;
constexpr int kUsLineUnits = 300;
constexpr int kButtonMaxW = 170;

// Conversations of type 3 are passed over even if their user id matches. The result points into
// `all`, so it holds only while that vector is unchanged; rebuild() copies the id out of it for
// this reason.
const imsdk::ImConversation* oneToOne(const std::vector<imsdk::ImConversation>& all, const QString& peer) {
    for (const auto& c : all)
        if (c.conversationType() != 3 && QString::fromStdString(c.userID()) == peer) return &c;
    return nullptr;
}

const imsdk::ImConversation* byID(const std::vector<imsdk::ImConversation>& all, const QString& id) {
    for (const auto& c : all)
        if (QString::fromStdString(c.conversationID()) == id) return &c;
    return nullptr;
}

// An invitation's buttons fit their text (within limits) and end at `right`;
// painting and tapping both place them here.
std::vector<QRect> inviteButtons(const QFontMetrics& fm, const QStringList& texts, int right, int centreY) {
    // Sized up front because the loop fills it from the last button to the first, while the
    // indexes keep the order of `texts`.
    std::vector<QRect> rects(size_t(texts.size()));
    // Walks leftwards from the right edge. With right = 384 and text widths 50 and 60, the second
    // button is 84 wide and starts at 300, the edge moves to 294 after the gap of 6, and the first
    // is 74 wide and starts at 220.
    for (qsizetype i = texts.size() - 1; i >= 0; --i) {
        // 24 is the room around the text: a text of 20 would give 44 and is raised to 64, one of
        // 200 would give 224 and is cut to 170. Painting elides the text for the second case.
        const int w = std::clamp(fm.horizontalAdvance(texts[i]) + 24, kButtonW, kButtonMaxW);
        right -= w;
        rects[size_t(i)] = QRect(right, centreY - 15, w, 30);
        right -= 6;
    }
    return rects;
}

// The order is a contract: index 0 of an incoming invitation is the accept button, which
// paintPerson() fills with the accent colour and tap() treats as a yes.
QStringList inviteButtonTexts(bool incoming) {
    return incoming ? QStringList{t("pairs.accept"), t("pairs.decline")} : QStringList{t("pairs.cancel")};
}

// 999 is written out, 1000 and above become "999+", so the badge stays narrow.
QString unreadText(qint64 n) {
    return n >= 1000 ? QStringLiteral("999+") : QString::number(n);
}

}  // namespace

// Everything the rows are made from leads back to rebuild(). A tap arrives without a position, so
// the x remembered by mousePressEvent() is passed along with the row.
UsList::UsList(UsSpace& space, QWidget* parent)
    : PaintedList(parent), space_(space), avatars_(new AvatarPainter([this] { viewport()->update(); }, this)) {
    setObjectName("usList");
    setFrameShape(QFrame::NoFrame);
    connect(this, &PaintedList::activated, this, [this](int row) { tap(row, pressX_); });
    connect(this, &PaintedList::menuRequested, this, [this](int row, QPoint at) { menuFor(row, at); });
    space_.inputs.watch(this, [this](const int&) { rebuild(); });
    // Streaks are not among the inputs the space counts, yet paintPerson() shows them, so they
    // need a connection of their own.
    connect(&space_.stores().streaks(), &streaks::Streaks::changed, this, [this] { rebuild(); });
    rebuild();
}

// Assembles the complete list in a local vector and replaces rows_ at the end, so painting and
// tapping do not meet a half-built one. The order is incoming invitations, pairs, outgoing
// invitations, then the circle groups with their chats.
void UsList::rebuild() {
    const auto& all = space_.im().conversations.get();
    const api::PairsStatus& status = space_.stores().pairs().status();
    const QList<circle::CircleGroup> groups = space_.circle().groups.get();
    std::vector<Row> rows;
    rows.push_back({Kind::header, t("pairs.section"), QStringLiteral("pairs")});
    if (status.isEmpty()) rows.push_back({Kind::hint, t("pairs.empty")});
    for (const api::PairInvite& in : status.incoming) rows.push_back({Kind::invite, in.kind, in.user, true});
    // Most recent chat first; pairs without one by the time they began.
    QList<api::Pair> pairs = status.pairs;
    // A pair without a conversation gets 0, which places it after the pairs whose last message has
    // a positive send time.
    auto keyOf = [&all](const api::Pair& p) {
        const auto* c = oneToOne(all, p.peer);
        return c ? qint64(c->latestMsgSendTime()) : qint64(0);
    };
    // Larger key first, then the later `at`. Keys 500, 0, 0 with `at` 10, 20, 30 come out as the
    // pair with 500, then `at` 30, then `at` 20. Pairs equal in both keep the order of the status.
    std::stable_sort(pairs.begin(), pairs.end(), [&](const api::Pair& a, const api::Pair& b) {
        const qint64 ka = keyOf(a), kb = keyOf(b);
        return ka != kb ? ka > kb : a.at > b.at;
    });
    for (const api::Pair& p : pairs) {
        const auto* c = oneToOne(all, p.peer);
        rows.push_back({Kind::pair, p.kind, p.peer, false, c ? QString::fromStdString(c->conversationID()) : QString()});
    }
    for (const api::PairInvite& out : status.outgoing) rows.push_back({Kind::invite, out.kind, out.user, false});
    rows.push_back({Kind::add, t("pairs.invite"), QStringLiteral("invite")});
    rows.push_back({Kind::divider});
    rows.push_back({Kind::header, t("pairs.closeSection"), QStringLiteral("close")});
    if (groups.isEmpty()) rows.push_back({Kind::hint, t("pairs.closeEmpty")});
    // A single group without a name gets no title row of its own. The section header stands in for
    // it, and menuFor() applies the same test to offer rename and delete there.
    const bool soleUnnamed = groups.size() == 1 && groups.first().name.isEmpty();
    for (const circle::CircleGroup& g : groups) {
        if (!soleUnnamed) rows.push_back({Kind::group, g.label(), g.id});
        bool any = false;
        // Looping over the conversations, not over the group's ids, gives the chats the order of
        // the conversation list. An id without a conversation yields no row, and a chat listed in
        // two groups yields one in each.
        for (const auto& c : all) {
            const QString id = QString::fromStdString(c.conversationID());
            if (!g.chats.contains(id)) continue;
            any = true;
            rows.push_back({Kind::chat, QString::fromStdString(c.showName()), id});
        }
        // Also reached when the group does list chats but none of them is among the conversations.
        if (!any) rows.push_back({Kind::hint, t("us.groupEmpty")});
    }
    rows.push_back({Kind::add, t("us.add"), QStringLiteral("add")});
    rows_ = std::move(rows);
    // Must come after rows_ is replaced, since row count and heights are read from it.
    relayoutRows();
    viewport()->update();
}

QStringList UsList::rowTexts() const {
    QStringList out;
    for (const Row& r : rows_) out << r.text;
    return out;
}

// Kinds left out here are the titles, hints and the divider. The index has to be valid: unlike
// tap() and menuFor(), this method does not check it.
bool UsList::selectable(int row) const {
    const Kind k = rows_[size_t(row)].kind;
    return k == Kind::pair || k == Kind::chat || k == Kind::add || k == Kind::invite;
}

// Heights are fixed per kind except for hints, whose text wraps. paintPerson() relies on these
// numbers: an invitation gets 84 rather than 72 so that its second text can take two lines.
int UsList::rowHeight(int row, int width) const {
    const Row& r = rows_[size_t(row)];
    switch (r.kind) {
        case Kind::header: return 44;
        case Kind::group: return 40;
        case Kind::divider: return 9;
        case Kind::add: return 52;
        case Kind::pair: case Kind::chat: return 72;
        case Kind::invite: return 84;
        case Kind::hint: {
            // Measures the text in the width that paintRow() leaves it. At a width of 300 the box
            // is 268 wide; a text 34 high then gives a row of 48, of which painting takes off 4
            // above and 4 below. The floor of 40 keeps the box usable in a very narrow list, and
            // 10000 leaves the height open.
            const QRect box = fontMetrics().boundingRect(QRect(0, 0, std::max(40, width - 2 * kPad), 10000),
                                                          Qt::TextWordWrap, r.text);
            return box.height() + 14;
        }
    }
    return 40;
}

void UsList::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    // Set before the base class sees the press, so tap() has the right x if activation follows
    // from it. The value is relative to the row, and -1 when the press hit none.
    pressX_ = row >= 0 ? event->position().toPoint().x() - rowRect(row).left() : -1;
    PaintedList::mousePressEvent(event);
}

// Paints the avatar and two lines of text for a pair, an invitation or a chat. Everything on the
// right (chevron, buttons, unread badge) is placed first and moves `right` inwards; the texts are
// elided to what remains.
void UsList::paintPerson(QPainter& p, const QRect& r, const Row& row, RowState state) {
    const Tg& tg = TgX::tg(this);
    if (state.hovered || state.current) p.fillRect(r, tg.fill);
    const auto& all = space_.im().conversations.get();
    // A chat row's id is a conversation id, while pair and invitation rows carry the peer's user
    // id, hence the two lookups. Either may find nothing.
    const imsdk::ImConversation* c = row.kind == Kind::chat ? byID(all, row.id) : oneToOne(all, row.id);
    // A peer without a chat (an invitation) is named once looked up, never by the raw id.
    std::optional<PeerFace> peer;
    if (!(c && !c->showName().empty()) && row.kind != Kind::chat) {
        peer = peer_info::now(space_.im(), row.id);
        if (!peer) askName(row.id);
    }
    // The conversation's own name wins, then the looked-up peer, then a neutral word until
    // askName() has brought a result.
    const QString name = c && !c->showName().empty() ? QString::fromStdString(c->showName())
                         : peer                      ? peer->name
                                                     : t("im.serviceText.other");
    const QRect face(r.left() + kPad, r.top() + 12, 48, 48);
    avatars_->paint(p, face, c ? QString::fromStdString(c->conversationID()) : row.id, name,
                    c ? QString::fromStdString(c->faceURL()) : peer ? peer->face : QString());
    const int textLeft = face.right() + 12;
    // Worked through for a pair row 360 wide: `right` starts at 343, the chevron takes it to 315,
    // a badge 22 wide starts at 293 and leaves 285. The text starts at 75, so 210 remain for it.
    int right = r.right() - kPad;
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    QString first = name, second;
    QColor secondColour = tg.textMuted;
    if (row.kind == Kind::pair) {
        // Null when the pair has ended but the row is still there; the row then shows just the
        // name and the chevron.
        const api::Pair* pair = space_.stores().pairs().of(row.id);
        if (pair) {
            first += QStringLiteral("  ") + pairs::pairEmoji(pair->kind) + QLatin1Char(' ') + pairs::pairKindName(pair->kind);
            if (pair->isPublic) first += QStringLiteral(" · ") + t("pairs.publicTag");
            // A pending change takes the place of days, streak and last message. The accent colour
            // marks one made by the other side, which is the user's to answer.
            if (const auto pending = couple::pendingText(*pair)) {
                second = *pending;
                if (pair->pending && !pair->pending->byMe) secondColour = tg.accent;
            } else {
                QStringList parts{couple::daysText(*pair, Clock::I().now())};
                if (const auto streak = space_.stores().streaks().badgeFor(row.id)) parts << *streak;
                if (c) {
                    const QString summary = text_util::headOf(
                        msg_rules::summaryOf(c->latestMsg(), space_.im().userID.get(), true, name), kUsLineUnits);
                    if (!summary.isEmpty()) parts << summary;
                }
                second = parts.join(QStringLiteral(" · "));
            }
        }
        // The chevron to the pair page.
        p.setPen(tg.textMuted);
        p.drawText(QRect(right - 20, r.top(), 20, r.height()), Qt::AlignCenter, QStringLiteral("›"));
        right -= 28;
    } else if (row.kind == Kind::invite) {
        // In invitation rows `text` holds the pair kind, not a label; rebuild() fills it that way.
        first += QStringLiteral("  ") + pairs::pairEmoji(row.text) + QLatin1Char(' ') + pairs::pairKindName(row.text);
        second = row.incoming ? t("pairs.incoming", {{"name", name}, {"kind", pairs::pairKindName(row.text)}})
                              : t("pairs.outgoing");
        const QStringList buttons = inviteButtonTexts(row.incoming);
        // Measured before the bold font is set below. tap() measures with the viewport's ordinary
        // font, and a bolder one here would move the painted buttons away from the ranges it
        // tests.
        const auto rects = inviteButtons(p.fontMetrics(), buttons, right, r.center().y());
        for (int i = 0; i < buttons.size(); ++i) {
            const QRect& b = rects[size_t(i)];
            QPainterPath path;
            path.addRoundedRect(b, 15, 15);
            const bool filled = row.incoming && i == 0;
            p.fillPath(path, filled ? tg.accent : tg.fill);
            p.setPen(filled ? tg.onAccent : tg.textMain);
            p.drawText(b, Qt::AlignCenter, p.fontMetrics().elidedText(buttons[i], Qt::ElideRight, b.width() - 16));
        }
        // The front rectangle is the leftmost one, and there is at least one button, so the text
        // ends 8 pixels before the whole group.
        right = rects.front().left() - 8;
    } else if (c) {
        // One elided line: a peer's text of any length is cut well before shaping.
        second = text_util::headOf(msg_rules::summaryOf(c->latestMsg(), space_.im().userID.get(), true, name),
                                   kUsLineUnits);
    }
    if (c && c->unreadCount() > 0 && row.kind != Kind::invite) {
        const QString n = unreadText(c->unreadCount());
        // At least as wide as it is high (22), so a single digit sits in a circle and longer
        // numbers in a pill.
        const int w = std::max(22, p.fontMetrics().horizontalAdvance(n) + 12);
        const QRect badge(right - w, r.center().y() - 11, w, 22);
        QPainterPath path;
        path.addRoundedRect(badge, 11, 11);
        const bool muted = c->recvMsgOpt() != 0;
        p.fillPath(path, muted ? tg.badgeMuted : tg.badge);
        p.setPen(muted ? tg.onBadgeMuted : tg.onBadge);
        p.drawText(badge, Qt::AlignCenter, n);
        right = badge.left() - 8;
    }
    p.setFont(bold);
    p.setPen(tg.textMain);
    // The floor keeps the width positive when chevron, badge or buttons use up a narrow row.
    const int w = std::max(10, right - textLeft);
    p.drawText(QRect(textLeft, r.top() + 12, w, 24), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(first, Qt::ElideRight, w));
    p.setFont(font());
    p.setPen(secondColour);
    if (row.kind == Kind::invite) {
        // Beside the buttons the line is narrow: it wraps onto a second line
        // (the invitation row is taller) rather than being cut.
        const QRect box(textLeft, r.top() + 38, w, r.bottom() - 4 - (r.top() + 38));
        const QFontMetrics fm = p.fontMetrics();
        // The box of an 84 pixel row is 41 high, so a line spacing of 18 allows two lines. At
        // least one is assumed even for a large font.
        const int lines = std::max(1, box.height() / fm.lineSpacing());
        QString shown = second;
        // Elision works on a single line, so the room of all lines is added up, less two
        // characters for what wrapping wastes at line ends: 200 wide, two lines and an average
        // character of 7 give 386.
        if (fm.boundingRect(box, Qt::TextWordWrap, second).height() > lines * fm.lineSpacing())
            shown = fm.elidedText(second, Qt::ElideRight, w * lines - fm.averageCharWidth() * 2);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown);
        return;
    }
    p.drawText(QRect(textLeft, r.top() + 38, w, 22), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(second, Qt::ElideRight, w));
}

void UsList::askName(const QString& peer) {
    if (askedNames_.contains(peer)) return;
    // Recorded before the lookup starts, because each repaint in the meantime comes through here
    // again. The entry stays even if nothing is found, so this list asks once per peer.
    askedNames_.insert(peer);
    // The lambda captures nothing and takes its values as parameters: those are kept in the
    // coroutine's frame, whereas captures would die with the lambda object while the lookup is
    // still awaited. The QPointer tells whether the list still exists afterwards.
    launch(this, [](QPointer<UsList> self, Im* im, QString id) -> QCoro::Task<> {
        auto loading = peer_info::load(*im, id);
        const auto found = co_await std::move(loading);
        if (self && found) self->viewport()->update();
    }(QPointer<UsList>(this), &space_.im(), peer));
}

// Draws titles, hints, the divider and add rows directly and leaves the rows that show a person or
// chat to paintPerson().
void UsList::paintRow(QPainter& p, int index, const QRect& r, RowState state) {
    const Row& row = rows_[size_t(index)];
    const Tg& tg = TgX::tg(this);
    p.setRenderHint(QPainter::Antialiasing);
    switch (row.kind) {
        case Kind::header:
        case Kind::group: {
            QFont f = font();
            f.setWeight(QFont::DemiBold);
            // The widget font may be set in pixels: its point size then reads -1.
            if (row.kind == Kind::header) {
                if (f.pixelSize() > 0)
                    f.setPixelSize(qRound(f.pixelSize() * 1.1));
                else
                    f.setPointSizeF(f.pointSizeF() * 1.1);
            }
            p.setFont(f);
            p.setPen(row.kind == Kind::header ? tg.textMain : tg.textSoft);
            // The extra 32 on the right keep a long title clear of the menu dots, which occupy the
            // last 28 pixels before the padding.
            p.drawText(r.adjusted(kPad, 0, -kPad - 32, 0), Qt::AlignLeft | Qt::AlignVCenter, row.text);
            // The enlarged bold font must not carry over to the dots or to the next row drawn with
            // this painter.
            p.setFont(font());
            p.setPen(tg.textMuted);
            p.drawText(QRect(r.right() - kPad - 28, r.top(), 28, r.height()), Qt::AlignCenter, QStringLiteral("⋯"));
            break;
        }
        case Kind::hint:
            p.setPen(tg.textMuted);
            p.drawText(r.adjusted(kPad, 4, -kPad, -4), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, row.text);
            break;
        case Kind::divider:
            p.fillRect(QRect(r.left() + kPad, r.center().y(), r.width() - 2 * kPad, 1), tg.line);
            break;
        case Kind::add: {
            if (state.hovered || state.current) p.fillRect(r, tg.fill);
            const QRect badge(r.left() + kPad, r.center().y() - 16, 32, 32);
            QColor tint = tg.accent;
            tint.setAlphaF(0.15);
            p.setBrush(tint);
            p.setPen(Qt::NoPen);
            p.drawEllipse(badge);
            p.setPen(tg.accent);
            p.drawText(badge, Qt::AlignCenter, QStringLiteral("+"));
            p.drawText(r.adjusted(kPad + 44, 0, -kPad, 0), Qt::AlignLeft | Qt::AlignVCenter, row.text);
            break;
        }
        default:
            paintPerson(p, r, row, state);
    }
}

// Decides by kind and, for pairs and invitations, by x what a tap does. The bounds check covers an
// index that a rebuild has made too large.
void UsList::tap(int index, int x) {
    if (index < 0 || index >= int(rows_.size())) return;
    // A copy, because the actions below can lead to rebuild(), which replaces rows_ and would
    // leave a reference dangling.
    const Row row = rows_[size_t(index)];
    const int width = viewport()->width();
    switch (row.kind) {
        case Kind::header:
        case Kind::group:
            // Anchors the menu at the dots: 30 pixels in from the right edge, which is their
            // centre, and 20 below the row's top.
            menuFor(index, viewport()->mapToGlobal(rowRect(index).topRight() - QPoint(kPad + 14, -20)));
            break;
        case Kind::add:
            if (row.id == QLatin1String("invite"))
                launch(this, invitePairPick(this, space_));
            else
                launch(this, openUsAdd(this, space_));
            break;
        case Kind::invite: {
            // Looked up afresh because the invitation may have been answered or withdrawn since
            // the row was built; the tap then does nothing.
            const api::PairsStatus& status = space_.stores().pairs().status();
            const api::PairInvite* invite = row.incoming ? status.incomingFrom(row.id) : status.outgoingTo(row.id);
            if (!invite) return;
            // Same right edge as in paintPerson(), where the row's right() is the width less one.
            // The vertical centre is 0 because just the x ranges are compared.
            const auto rects = inviteButtons(viewport()->fontMetrics(), inviteButtonTexts(row.incoming),
                                             width - 1 - kPad, 0);
            int which = -1;
            for (size_t i = 0; i < rects.size(); ++i)
                if (x >= rects[i].left() && x <= rects[i].right()) which = int(i);
            // Taps on the text or in the gap between two buttons must not answer an invitation.
            if (which < 0) return;
            if (!row.incoming)
                launch(this, cancelPairInvite(this, space_, row.id));
            else
                launch(this, answerPairInvite(this, space_, *invite, which == 0));
            break;
        }
        case Kind::pair: {
            // The zone is a little wider than the arrow: at a width of 360 it begins after 316,
            // while the arrow is drawn from 323. Without a hook a tap here opens the chat like the
            // rest of the row.
            if (x > width - kPad - 28 && pairPageHook()) {
                if (QWidget* page = pairPageHook()(row.id)) {
                    if (Navigator* nav = Navigator::rootOf(this)) nav->push(page);
                }
                return;
            }
            const auto& all = space_.im().conversations.get();
            // A pair may exist before any chat does; the chat is then opened by the peer's id
            // instead of from a conversation.
            if (const auto* c = oneToOne(all, row.id))
                split::showChat(Navigator::rootOf(this), *c);
            else
                launch(this, nav::openChat(this, row.id));
            break;
        }
        case Kind::chat:
            if (const auto* c = byID(space_.im().conversations.get(), row.id))
                split::showChat(Navigator::rootOf(this), *c);
            break;
        default:
            break;
    }
}

// Answers both a menu request and a tap on a title. Chats get their own menu, pairs go to their
// page if the hook is set, and titles get a menu built here; other kinds are ignored.
void UsList::menuFor(int index, QPoint globalPos) {
    if (index < 0 || index >= int(rows_.size())) return;
    const Row row = rows_[size_t(index)];
    const QPoint at = mapFromGlobal(globalPos);
    if (row.kind == Kind::chat) {
        launch(this, rowMenu(this, space_, row.id, at));
        return;
    }
    if (row.kind == Kind::pair && pairPageHook()) {
        if (QWidget* page = pairPageHook()(row.id))
            if (Navigator* nav = Navigator::rootOf(this)) nav->push(page);
        return;
    }
    if (row.kind != Kind::header && row.kind != Kind::group) return;
    const QList<circle::CircleGroup> groups = space_.circle().groups.get();
    std::optional<circle::CircleGroup> group;
    std::vector<MenuItem> items;
    if (row.kind == Kind::header && row.id == QLatin1String("pairs")) {
        items.push_back({QStringLiteral("invite"), t("pairs.invite")});
    } else {
        // Finds the group the menu is about: the one of the title row, or the sole unnamed group
        // when its title was left out in rebuild(). With several groups the section header matches
        // none and offers just the new group.
        for (const auto& g : groups)
            if ((row.kind == Kind::group && g.id == row.id) ||
                (row.kind == Kind::header && groups.size() == 1 && g.name.isEmpty()))
                group = g;
        items.push_back({QStringLiteral("new"), t("us.newGroup")});
        if (group) {
            items.push_back({QStringLiteral("rename"), t("us.renameGroup")});
            items.push_back({QStringLiteral("delete"), t("us.deleteGroup"), {}, true});
        }
    }
    // Items and group are passed by value so that they last as long as the menu is open,
    // independent of this call and of later changes to the groups.
    launch(this, [](UsList* self, QPoint at, std::vector<MenuItem> items,
                    std::optional<circle::CircleGroup> group) -> QCoro::Task<> {
        QPointer<UsList> alive(self);
        auto choosing = showMenu(self, at, std::move(items));
        const std::optional<QString> choice = co_await std::move(choosing);
        // The list can be destroyed while the menu is open, so `self` may be touched only after
        // this check. No choice means the menu was dismissed.
        if (!choice || !alive) co_return;
        if (*choice == QLatin1String("invite")) {
            auto inviting = invitePairPick(self, self->space_);
            co_await std::move(inviting);
        } else {
            auto acting = groupAct(self, self->space_, *choice, group);
            co_await std::move(acting);
        }
    }(this, at, std::move(items), group));
}

// Starts with the list alone; follow() creates the unlock view when it is first needed.
// addWidget() makes the stack the list's parent and so its owner.
UsTab::UsTab(UsSpace& space, QWidget* parent) : QStackedWidget(parent), space_(space) {
    setObjectName("usTab");
    list_ = new UsList(space_);
    addWidget(list_);
    follow();
}

void UsTab::follow() {
    // Brings the stack in line with the lock as it is now. Running it twice for one change does no
    // harm, since the unlock view is created just when absent and removed just when present.
    auto show = [this] {
        if (space_.lock().locked()) {
            if (!unlock_) {
                unlock_ = new UsUnlock(space_);
                addWidget(unlock_);
            }
            setCurrentWidget(unlock_);
        } else {
            setCurrentWidget(list_);
            if (unlock_) {
                removeWidget(unlock_);
                // Deleted later, not at once, because unlocking may have been triggered from
                // inside this very view, whose code would still be running.
                unlock_->deleteLater();
                unlock_ = nullptr;
            }
        }
    };
    // Both observables are watched, and show() asks locked() again instead of using the value
    // handed over. The lambda is captured by copy because the local one ends with follow().
    space_.lock().state.watch(this, [show](const fenk::us::UsLockState&) { show(); });
    space_.lock().unlocked.watch(this, [show](const bool&) { show(); });
    show();
}

// The button keeps a plain pointer to the space, so the space has to outlive it.
QWidget* usAddButton(UsSpace& space, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName("us-add");
    b->setText(QStringLiteral("＋"));
    b->setToolTip(t("us.add"));
    b->setAutoRaise(true);
    UsSpace* s = &space;
    QObject::connect(b, &QToolButton::clicked, b, [b, s] {
        launch(b, [](QToolButton* button, UsSpace* space) -> QCoro::Task<> {
            QPointer<QToolButton> alive(button);
            // Opens just below the button. The QPointer is checked once the choice is made, as the
            // header may have been rebuilt by then.
            auto choosing = showMenu(button, QPoint(0, button->height()),
                                     {{QStringLiteral("invite"), QStringLiteral("♥  ") + t("pairs.invite")},
                                      {QStringLiteral("add"), QStringLiteral("＋  ") + t("us.add")}});
            const std::optional<QString> choice = co_await std::move(choosing);
            if (!choice || !alive) co_return;
            if (*choice == QLatin1String("invite")) {
                auto inviting = invitePairPick(button, *space);
                co_await std::move(inviting);
            } else {
                auto adding = openUsAdd(button, *space);
                co_await std::move(adding);
            }
        }(b, s));
    });
    return b;
}

}  // namespace fenk::ui::us
