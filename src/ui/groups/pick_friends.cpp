/*
 * Lets the user tick friends and hands the chosen ids to the waiting caller. pickFriends() pushes
 * the page and awaits the result that confirm() supplies through finish(). load() fills friends_
 * once the session is ready, and rebuild() derives shown_ and the painted tiles from friends_ and
 * query_; toggle() and setQuery() end in rebuild() as well. The tick boxes read the page's
 * selected_ through a pointer, so there is one selection to keep right. It is independent of the
 * search: an id filtered out of view stays selected.
 */
#include "ui/groups/pick_friends.h"

#include "api/reply_reader.h"
#include "im/session/im.h"
#include "imsdk/friendship_manager.h"
#include "imsdk/im_manager.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/tick_box.h"
#include "ui/nav/nav.h"
#include "ui/pickers/picker_list.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace fenk::ui::groups {

// The picker rows with a tick box at the end, painted by the picker's list.
class CheckedRows : public pickers::PickerList {
public:
    static constexpr int kBox = 20;
    // The list is borrowed, not copied: it must outlive the painting of this widget, and a changed
    // selection shows at the next paint.
    explicit CheckedRows(const QStringList* selected) : selected_(selected) {
        setObjectName("pickFriendsList");
        // 20 + 16 = 36 pixels, matching the box and the right margin that paintRow() takes off the
        // row's right edge.
        setTrailingRoom(kBox + 16);
    }

protected:
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override {
        // The base row is painted first so that the box lands on top of it.
        PickerList::paintRow(p, row, rect, state);
        const Tg& tg = TgX::tg(this);
        // In a row 400 wide starting at x 0, right() is 399, so the box runs from 363 to 383.
        const QRectF box(rect.right() - 16 - kBox, rect.center().y() - kBox / 2.0, kBox, kBox);
        paintTickBox(p, box, selected_->contains(tiles()[size_t(row)].id), tg);
    }

private:
    const QStringList* selected_;
};

namespace pick_friends {

// Entries that are not objects or have no id are left out too: the id is what toggle() and the
// answer work with, and toggle() ignores an empty one.
std::vector<Json> offered(const std::vector<Json>& friends, const QSet<QString>& excluded) {
    std::vector<Json> out;
    for (const Json& f : friends) {
        if (!f.is_object()) continue;
        const QString id = contacts_tab::friendUserID(f);
        if (id.isEmpty() || excluded.contains(id)) continue;
        out.push_back(f);
    }
    return out;
}

// A blank query keeps everyone. Otherwise "  AN " becomes "an" and matches "Banana". setQuery()
// has already trimmed its text; trimming again lets this function stand on its own.
std::vector<Json> matching(const std::vector<Json>& friends, const QString& query) {
    const QString q = query.trimmed().toLower();
    std::vector<Json> out;
    for (const Json& f : friends)
        if (q.isEmpty() || contacts_tab::friendName(f).toLower().contains(q)) out.push_back(f);
    return out;
}

QString actionText(const QString& label, int selected) {
    return selected > 0 ? label + "(" + QString::number(selected) + ")" : label;
}

}  // namespace pick_friends

// The base class is initialised before setup_, so setup.title is read before setup is moved from.
PickFriendsPage::PickFriendsPage(PickFriendsSetup setup, QWidget* parent)
    : Page(setup.title, "bg", parent), setup_(std::move(setup)) {
    setObjectName("pickFriendsPage");
    // Must be filled before the rebuild() below, which takes the count in the action's label and
    // its enabled state from it.
    selected_ = setup_.initial;
    action_ = new QPushButton(setup_.actionLabel);
    action_->setObjectName("pickFriendsAction");
    action_->setProperty("variant", "text");
    action_->setCursor(Qt::PointingHandCursor);
    connect(action_, &QPushButton::clicked, this, [this] { confirm(); });
    addBarAction(action_);

    search_ = new QLineEdit;
    search_->setObjectName("pickFriendsSearch");
    search_->setPlaceholderText(QStringLiteral("🔍  ") + i18n::t("components.friendsPicker.search"));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
    auto* top = new QWidget;
    auto* topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(16, 8, 16, 8);
    topCol->addWidget(search_);
    bodyLayout()->addWidget(top);

    auto* host = new QWidget;
    stack_ = new QStackedLayout(host);
    empty_ = new QLabel(i18n::t("app.groups.pickFriends.empty"));
    empty_->setObjectName("pickFriendsEmpty");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("role", "muted");
    rows_ = new CheckedRows(&selected_);
    stack_->addWidget(empty_);
    stack_->addWidget(rows_);
    bodyLayout()->addWidget(host, 1);
    // The row number indexes shown_, which holds the friends in the order of the tiles; the range
    // check guards that lookup.
    connect(rows_, &PaintedList::activated, this, [this](int row) {
        if (row >= 0 && row < int(shown_.size())) toggle(contacts_tab::friendUserID(shown_[size_t(row)]));
    });
    // Gives the action its first label and enabled state. friends_ is still empty, so the empty
    // text shows until load() brings some.
    rebuild();
    launch(this, load());
}

QWidget* PickFriendsPage::list() const {
    return rows_;
}

QCoro::Task<> PickFriendsPage::load() {
    Alive alive(this);
    Im& im = chats::im();
    auto ready = im.untilReady();
    co_await std::move(ready);
    if (!alive) co_return;
    auto fetching = im.client().friendshipManager().getFriendListPage(0, pick_friends::kFriendCount, true);
    const Json page = co_await std::move(fetching);
    // Results that arrive after the page closed are dropped.
    if (!alive) co_return;
    // A reply that is not an array leaves this empty and counts as having no friends; the page is
    // still marked loaded.
    std::vector<Json> all;
    if (page.is_array())
        for (const Json& f : page) all.push_back(f);
    friends_ = pick_friends::offered(all, setup_.excluded);
    loaded_ = true;
    rebuild();
}

void PickFriendsPage::toggle(const QString& userID) {
    // Excluded friends have no row to tap, so this check matters for direct calls to this public
    // method.
    if (userID.isEmpty() || setup_.excluded.contains(userID)) return;
    // Choosing again puts the id last: the answer keeps the order of choosing.
    if (!selected_.removeOne(userID)) selected_.append(userID);
    rebuild();
}

void PickFriendsPage::setQuery(const QString& text) {
    query_ = text.trimmed();
    rebuild();
}

void PickFriendsPage::confirm() {
    // rebuild() disables the button under the same condition; the test here covers direct calls.
    if (selected_.isEmpty() && !setup_.allowNone) return;
    finish(selected_);
}

void PickFriendsPage::rebuild() {
    action_->setText(pick_friends::actionText(setup_.actionLabel, int(selected_.size())));
    action_->setEnabled(!selected_.isEmpty() || setup_.allowNone);
    // The tiles are made from shown_ one for one and in order. The activated handler relies on
    // this, so leaving a friend out of the tiles alone would make taps pick the wrong person.
    shown_ = pick_friends::matching(friends_, query_);
    std::vector<pickers::PickerTile> tiles;
    tiles.reserve(shown_.size());
    for (const Json& f : shown_)
        tiles.push_back({contacts_tab::friendUserID(f), contacts_tab::friendName(f),
                         api::str(f, "faceURL")});
    rows_->setTiles(std::move(tiles));
    // A query that matches nobody shows an empty list, not the empty text.
    stack_->setCurrentWidget(friends_.empty() ? static_cast<QWidget*>(empty_) : rows_);
}

// No value and an empty list mean different things to the caller: an empty list comes from
// confirming with allowNone set and nothing ticked.
QCoro::Task<std::optional<QStringList>> pickFriends(const QWidget* context, PickFriendsSetup setup) {
    auto pushing = nav::push<QStringList>(context, new PickFriendsPage(std::move(setup)));
    std::optional<QStringList> picked = co_await std::move(pushing);
    co_return picked;
}

}  // namespace fenk::ui::groups

#include "moc_pick_friends.cpp"
