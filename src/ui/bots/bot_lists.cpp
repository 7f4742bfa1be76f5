/*
 * Shows two lists: a directory page with the user's own and the public bots, and a plain page with
 * just the user's own. Each page keeps the last answers in its members, and rebuild() turns them
 * into rows; the load methods change a member and then rebuild. On the directory page actions_
 * runs parallel to the rows and tells open() what a click does. Screens opened from either page
 * are awaited, and the user's own bots are fetched again afterwards.
 */
#include "ui/bots/bot_lists.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "api/biz_api.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/bots/bot_pages.h"
#include "ui/chats/chats_env.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/links.h"
#include "ui/nav/nav.h"
#include "ui/widgets/common.h"

namespace fenk::ui::bots {

using contacts::PersonItem;
using i18n::t;

// Returns a text key, which the caller translates, and an opaque colour written as 0xAARRGGBB. A
// state other than the three tested, an empty one included, counts as private.
std::pair<QString, QColor> squareState(const QString& square) {
    if (square == "listed") return {"botSquare.listed", QColor::fromRgba(0xFF4CAF50)};
    if (square == "pending") return {"botSquare.pending", QColor::fromRgba(0xFFE09A2A)};
    if (square == "hidden") return {"botSquare.hidden", QColor::fromRgba(0xFFE5534B)};
    return {"botSquare.private", QColor()};
}

PersonItem myBotRow(const SquareBot& bot) {
    PersonItem it;
    it.id = bot.profile.id;
    it.title = bot.profile.name;
    it.subtitle = "@" + bot.profile.username;
    it.faceURL = bot.profile.face;
    it.avatar = 40;
    const auto [key, colour] = squareState(bot.square);
    it.trailing = t(key);
    it.trailingColor = colour;
    return it;
}

BotSquarePage::BotSquarePage(QWidget* parent) : ListPage(t("botSquare.title"), parent), search_(new QLineEdit) {
    setObjectName("botSquarePage");
    search_->setObjectName("squareSearch");
    search_->setPlaceholderText(t("botSquare.searchPh"));
    search_->setClearButtonEnabled(true);
    search_->setMaxLength(100);
    auto* searchHost = new QWidget;
    auto* row = new QVBoxLayout(searchHost);
    row->setContentsMargins(16, 8, 16, 8);
    row->addWidget(search_);
    addHeader(searchHost);
    connect(search_, &QLineEdit::returnPressed, this, [this] { search(search_->text()); });
    connect(list(), &contacts::PersonList::activated, this, [this](int row) { open(row); });
    loaded_ = true;
    // The first rebuild comes before either answer, so the create row is there while both lists
    // are still loading.
    rebuild();
    launch(this, loadSquare());
    launch(this, loadMine());
}

void BotSquarePage::search(const QString& text) {
    // Kept in a member so that a later loadSquare() repeats the latest search.
    query_ = text.trimmed();
    launch(this, loadSquare());
}

QCoro::Task<> BotSquarePage::loadSquare() {
    Alive alive(this);
    // While this is set, rebuild() shows a loading note in place of the public bots. directory_ is
    // left alone until the answer arrives, so after a failure the earlier results come back.
    loading_ = true;
    rebuild();
    try {
        auto asking = chats::im().biz().botSquare(query_);
        BotList list = co_await std::move(asking);
        if (!alive) co_return;
        directory_ = std::move(list);
    } catch (...) {
        if (alive) common::toast(this, t("botSquare.loadFailed"));
    }
    if (!alive) co_return;
    loading_ = false;
    rebuild();
}

// A failure gives no message, unlike in loadSquare(), and mine_ keeps what it held before.
QCoro::Task<> BotSquarePage::loadMine() {
    Alive alive(this);
    try {
        auto asking = chats::im().biz().myBots();
        BotList list = co_await std::move(asking);
        if (!alive) co_return;
        mine_ = list.bots;
        rebuild();
    } catch (...) {
        // The section stays empty.
    }
}

void BotSquarePage::rebuild() {
    std::vector<PersonItem> items;
    actions_.clear();
    // Rows and actions are added only through this helper, which keeps actions_[row] matched to
    // the row. The index points into mine_ or directory_.bots, so a change to either needs a
    // rebuild before the next click. Without the father row and with two own bots, row 0 is the
    // heading, row 1 creates, rows 2 and 3 carry indexes 0 and 1, and row 4 is the hint.
    auto add = [&](PersonItem it, RowAction action, int index = -1) {
        items.push_back(std::move(it));
        actions_.emplace_back(action, index);
    };
    if (directory_.father) {
        add({.id = directory_.father->id, .title = t("botSquare.father"), .subtitle = t("botSquare.fatherSub"),
             .faceURL = directory_.father->face, .chevron = true},
            RowAction::father);
    }
    add({.kind = PersonItem::section, .title = t("botSquare.mine")}, RowAction::none);
    add({.id = "create", .title = "+ " + t("bots.create"), .avatar = 0, .accent = true}, RowAction::create);
    for (int i = 0; i < mine_.size(); ++i) add(myBotRow(mine_[i]), RowAction::mine, i);
    const PersonItem hint{.kind = PersonItem::note, .title = t("botSquare.howPublic")};
    // The hint appears once: right below the user's own bots if there are some, otherwise after
    // the public section.
    if (!mine_.isEmpty()) add(hint, RowAction::none);
    add({.kind = PersonItem::section, .title = t("botSquare.square")}, RowAction::none);
    if (loading_) {
        add({.kind = PersonItem::note, .id = "center", .title = t("common.loading")}, RowAction::none);
    } else if (directory_.bots.isEmpty()) {
        add({.kind = PersonItem::note, .title = t("botSquare.empty")}, RowAction::none);
    } else {
        for (int i = 0; i < directory_.bots.size(); ++i) {
            const SquareBot& b = directory_.bots[i];
            // A bot without a description shows its user name instead.
            add({.id = b.profile.id, .title = b.profile.name,
                 .subtitle = b.profile.about.isEmpty() ? "@" + b.profile.username : b.profile.about,
                 .faceURL = b.profile.face, .badge = b.featured ? t("botSquare.featured") : QString(),
                 .chevron = true},
                RowAction::square, i);
        }
    }
    if (mine_.isEmpty()) add(hint, RowAction::none);
    if (!directory_.docs.isEmpty())
        add({.id = "docs", .title = t("botSquare.docs"), .avatar = 0, .accent = true}, RowAction::docs);
    list()->setItems(std::move(items));
    showLoading(false);
}

void BotSquarePage::open(int row) {
    if (row < 0 || row >= int(actions_.size())) return;
    const auto [action, index] = actions_[size_t(row)];
    switch (action) {
    // The father row is built only when directory_.father is set, so it can be dereferenced here.
    case RowAction::father: launch(this, nav::openChat(this, directory_.father->id)); break;
    case RowAction::create: launch(this, manage(new BotCreatePage)); break;
    case RowAction::mine: launch(this, manage(new BotSettingsPage(mine_[index].profile.id))); break;
    case RowAction::square:
        chats::push(this, links::pageFor("userProfile", directory_.bots[index].profile.id));
        break;
    case RowAction::docs: links::openExternal(directory_.docs); break;
    case RowAction::none: break;
    }
}

// The page's result is not used, so the user's own bots are fetched again whether or not something
// changed. The public list is not.
QCoro::Task<> BotSquarePage::manage(QWidget* page) {
    auto pushing = nav::push<bool>(this, page);
    auto pushingGuarded = guard(this, std::move(pushing));
    co_await std::move(pushingGuarded);
    auto reload = loadMine();
    co_await std::move(reload);
}

MyBotsPage::MyBotsPage(QWidget* parent) : ListPage(t("botSquare.mine"), parent) {
    setObjectName("myBotsPage");
    auto* add = new QPushButton("+");
    add->setObjectName("addBot");
    add->setToolTip(t("bots.create"));
    add->setFlat(true);
    connect(add, &QPushButton::clicked, this, [this] { launch(this, openPage(new BotCreatePage)); });
    addBarAction(add);
    emptyState_ = new QWidget;
    auto* col = new QVBoxLayout(emptyState_);
    auto* none = new QLabel(t("bots.mineEmpty"));
    none->setProperty("role", "muted");
    col->addStretch(1);
    col->addWidget(none, 0, Qt::AlignHCenter);
    auto* create = new QPushButton(t("bots.create"));
    create->setObjectName("createBot");
    create->setProperty("variant", "tonal");
    connect(create, &QPushButton::clicked, this, [this] { launch(this, openPage(new BotCreatePage)); });
    col->addWidget(create, 0, Qt::AlignHCenter);
    col->addStretch(1);
    retry_ = new QPushButton(t("common.retry"));
    retry_->setObjectName("retry");
    // retry_ is declared as a plain QWidget, so the cast is needed to reach the clicked signal.
    connect(static_cast<QPushButton*>(retry_), &QPushButton::clicked, this, [this] { launch(this, load()); });
    bodyLayout()->addWidget(emptyState_, 1);
    bodyLayout()->addWidget(retry_, 1, Qt::AlignCenter);
    connect(list(), &contacts::PersonList::activated, this, [this](int row) {
        // This list has no headings or notes, so the row number is also the index into bots_.
        if (row >= 0 && row < bots_.size()) launch(this, openPage(new BotSettingsPage(bots_[row].profile.id)));
    });
    rebuild();
    launch(this, load());
}

QCoro::Task<> MyBotsPage::load() {
    Alive alive(this);
    try {
        auto asking = chats::im().biz().myBots();
        BotList list = co_await std::move(asking);
        if (!alive) co_return;
        bots_ = list.bots;
        failed_ = false;
    } catch (...) {
        if (!alive) co_return;
        // bots_ is left as it was, so a failed reload keeps the earlier rows on screen.
        failed_ = true;
    }
    loaded_ = true;
    rebuild();
}

void MyBotsPage::rebuild() {
    std::vector<PersonItem> items;
    for (const SquareBot& b : bots_) items.push_back(myBotRow(b));
    list()->setItems(std::move(items));
    const bool hasBots = !bots_.isEmpty();
    // Exactly one of the three areas shows. Before the first answer, or with bots, it is the list;
    // with none it is the empty state after a success and the retry button after a failure.
    emptyState_->setVisible(loaded_ && !hasBots && !failed_);
    retry_->setVisible(loaded_ && !hasBots && failed_);
    list()->parentWidget()->setVisible(!loaded_ || hasBots);
    showLoading(!loaded_);
}

// Both create buttons and the row clicks come through here, so each of them ends in a fresh
// load().
QCoro::Task<> MyBotsPage::openPage(QWidget* page) {
    auto pushing = nav::push<bool>(this, page);
    auto pushingGuarded = guard(this, std::move(pushing));
    co_await std::move(pushingGuarded);
    auto reload = load();
    co_await std::move(reload);
}

}  // namespace fenk::ui::bots

#include "moc_bot_lists.cpp"
