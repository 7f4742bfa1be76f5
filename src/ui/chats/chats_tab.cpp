#include "ui/chats/chats_tab.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "im/kinds/folders_store.h"
#include "im/kinds/live_shares.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chat_list_view.h"
#include "ui/chats/chat_menus.h"
#include "ui/chats/chats_env.h"
#include "ui/chats/folder_tabs.h"
#include "ui/chats/folders_page.h"
#include "ui/chats/group_read_checks.h"
#include "ui/chats/listed_chats.h"
#include "ui/chats/search_field.h"
#include "ui/home/home_services.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/split.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::chats {

ChatsTab::ChatsTab(QWidget* parent)
    : QWidget(parent), im_(chats::im()), listed_(std::make_unique<ListedChats>()) {
    setObjectName("chatsTab");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* searchBox = new QWidget;
    auto* searchRow = new QVBoxLayout(searchBox);
    searchRow->setContentsMargins(14, 8, 14, 8);
    auto* field = new SearchField("chatSearch", i18n::t("common.search"), 34);
    search_ = field->edit();
    searchRow->addWidget(field);
    col->addWidget(searchBox);

    tabs_ = new FolderTabs;
    col->addWidget(tabs_);

    // The stories feature's row; none until that feature plugs it in.
    if (hooks().storiesRow) stories_ = hooks().storiesRow(this);
    if (stories_) col->addWidget(stories_);

    stack_ = new QStackedWidget;
    list_ = new ChatListView;
    stack_->addWidget(list_);
    empty_ = new QWidget;
    empty_->setObjectName("chatsEmpty");
    auto* ecol = new QVBoxLayout(empty_);
    ecol->setContentsMargins(32, 0, 32, 0);
    ecol->setSpacing(10);
    ecol->addStretch(2);
    emptyGlyph_ = new GlyphView(Glyph::chat, 56);
    auto* iconRow = new QHBoxLayout;
    iconRow->addStretch();
    iconRow->addWidget(emptyGlyph_);
    iconRow->addStretch();
    ecol->addLayout(iconRow);
    emptyTitle_ = new QLabel;
    emptyTitle_->setObjectName("emptyTitle");
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyTitle_->setWordWrap(true);
    emptyTitle_->setStyleSheet("font-size: 16px; font-weight: 600;");
    ecol->addWidget(emptyTitle_);
    emptyHint_ = new QLabel;
    emptyHint_->setObjectName("emptyHint");
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyHint_->setWordWrap(true);
    emptyHint_->setProperty("role", "soft");
    ecol->addWidget(emptyHint_);
    emptyAction_ = new QPushButton(i18n::t("conversations.editFolder"));
    emptyAction_->setObjectName("editFolder");
    emptyAction_->setProperty("variant", "text");
    emptyAction_->setCursor(Qt::PointingHandCursor);
    ecol->addWidget(emptyAction_, 0, Qt::AlignHCenter);
    ecol->addStretch(3);
    stack_->addWidget(empty_);
    col->addWidget(stack_, 1);

    checks_ = new GroupReadChecks(im_, this);

    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildAll(); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { launch(this, submitted(search_->text())); });
    connect(list_, &ChatListView::activated, this, [this](int row) { openRow(row); });
    connect(list_, &ChatListView::menuRequested, this,
            [this](int row, QPoint pos) { rowMenu(row, pos); });
    connect(tabs_, &FolderTabs::tabClicked, this,
            [](std::optional<QString> id) { Folders::I().selected.set(std::move(id)); });
    connect(tabs_, &FolderTabs::tabMenuRequested, this,
            [this](std::optional<QString> id, QPoint pos) { tabMenu(std::move(id), pos); });
    connect(emptyAction_, &QPushButton::clicked, this, [this] {
        const auto& id = Folders::I().selected.get();
        for (const ChatFolder& f : Folders::I().folders.get())
            if (id && f.id == *id) push(this, new FolderEditPage(f));
    });

    im_.conversations.watch(this, [this](const auto&) { rebuild(); });
    Folders::I().folders.watch(this, [this](const auto&) { rebuildAll(); });
    Folders::I().selected.watch(this, [this](const auto&) { rebuildAll(); });
    im_.userID.watch(this, [](const auto&) { im_async::spawn(Folders::I().load()); });
    im_.editTick.watch(this, [this](int) { list_->invalidateRows(); });
    im_.userID.watch(this, [this](const auto&) { refreshContext(); });
    chats_tab::groupReads().watch(this, [this](const auto&) { list_->invalidateRows(); });
    connect(&im_.typing(), &TypingBoard::changed, this, [this] { list_->invalidateRows(); });
    im_.live().shares.watch(this, [this](const auto&) { list_->invalidateRows(); });
    rowMarksChanged().watch(this, [this](int) { list_->invalidateRows(); });
    // The Us space's members, lock and tab layout decide which chats are listed.
    HomeServices::I().changed.watch(this, [this](int) { rebuildAll(); });
    split::pane().watch(this, [this](const auto&) { showSelected(); });
    split::wide().watch(this, [this](bool) { showSelected(); });
    im_async::spawn(Folders::I().load());
    showSelected();
    refreshContext();
    rebuildAll();
}

ChatsTab::~ChatsTab() = default;

void ChatsTab::focusSearch() {
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

void ChatsTab::refreshContext() {
    chats_tab::RowContext context;
    context.me = im_.userID.get();
    context.nowMs = Clock::I().nowMs();
    context.edits = &im_.edits;
    context.typing = &im_.typing();
    context.reads = &chats_tab::groupReads().get();
    context.live = &im_.live();
    list_->setContext(context);
}

void ChatsTab::rebuild() {
    ++rebuilds_;
    // Chats of the private Us space are left out while it is active. The
    // rows point into Im's list, which the view checks is still the one
    // they came from.
    const auto& all = im_.conversations.get();
    const QList<ChatFolder>& folders = Folders::I().folders.get();
    std::optional<ChatFolder> folder;
    if (const auto& id = Folders::I().selected.get())
        for (const ChatFolder& f : folders)
            if (f.id == *id) {
                folder = f;
                break;
            }
    const QString query = search_->text().trimmed().toLower();
    // Only a change of the list itself keeps what each chat decided before.
    if (rulesChanged_) {
        listed_->setRules(HomeServices::I().chatListHides(), folder, query);
        rulesChanged_ = false;
    }
    listed_->update(all);
    tabs_->setVisible(!folders.isEmpty());
    if (!folders.isEmpty())
        tabs_->setData(folders, listed_->base(), folder ? std::optional(folder->id) : std::nullopt);

    // The row keeps its own open/shut rule; a search only hides it.
    if (stories_) QMetaObject::invokeMethod(stories_, "setHidden_", Q_ARG(bool, !query.isEmpty()));
    // Times are relative to now: "today" moves on with each rebuild.
    refreshContext();
    list_->setConversations(listed_->shown(), &all);
    if (list_->count() > 0)
        stack_->setCurrentWidget(list_);
    else
        showEmpty(folder, !query.isEmpty());
}

void ChatsTab::rebuildAll() {
    rulesChanged_ = true;
    rebuild();
}

void ChatsTab::showEmpty(const std::optional<ChatFolder>& folder, bool searching) {
    auto* glyph = static_cast<GlyphView*>(emptyGlyph_);
    glyph->setVisible(!searching);
    glyph->setGlyph(folder ? Glyph::folder : Glyph::chat);
    emptyAction_->setVisible(!searching && folder);
    emptyHint_->setVisible(!searching && !folder);
    if (searching) {
        emptyTitle_->setText(i18n::t("conversations.noMatch"));
    } else if (folder) {
        emptyTitle_->setText(i18n::t("conversations.folderEmpty", {{"name", folder->name}}));
    } else {
        emptyTitle_->setText(i18n::t("conversations.noChats"));
        emptyHint_->setText(i18n::t("app.chatsTab.emptyHintDesktop"));
    }
    stack_->setCurrentWidget(empty_);
}

QCoro::Task<> ChatsTab::submitted(QString text) {
    // A valid Us PIN typed here opens the hidden Us space; any other text only filters.
    const auto& entry = hooks().usSearchEntry;
    if (!entry) co_return;
    auto asking = guard(this, entry(std::move(text)));
    if (!co_await std::move(asking)) co_return;
    search_->clear();
    HomeServices::I().usOpenRequests.set(HomeServices::I().usOpenRequests.get() + 1);
}

void ChatsTab::openRow(int row) {
    const auto* c = list_->conversationAt(row);
    if (!c) return;
    split::showChat(Navigator::rootOf(this), *c);
}

void ChatsTab::showSelected() {
    // Only the wide layout marks the row whose chat the pane shows.
    const auto& pane = split::pane().get();
    const QString id = pane && split::wide().get() ? pane->chatID() : QString();
    list_->setSelectedID(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void ChatsTab::rowMenu(int row, QPoint globalPos) {
    const auto* c = list_->conversationAt(row);
    if (!c) return;
    launch(this, chats::rowMenu(this, *c, globalPos));
}

void ChatsTab::tabMenu(std::optional<QString> folderID, QPoint globalPos) {
    std::optional<ChatFolder> folder;
    for (const ChatFolder& f : Folders::I().folders.get())
        if (folderID && f.id == *folderID) folder = f;
    launch(this, chats::tabMenu(this, folder, HomeServices::I().chatListChats(im_.conversations.get()),
                                globalPos));
}

}  // namespace fenk::ui::chats

#include "moc_chats_tab.cpp"
