#include "ui/chats/folders_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "im/kinds/folders_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/kit/page_scroll.h"
#include "ui/chats/chats_env.h"
#include "ui/chats/folder_rows_view.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::chats {

namespace folders_page {

QString describe(const ChatFolder& f) {
    QStringList parts;
    if (f.privates && f.groups)
        parts << i18n::t("im.folders.allChats");
    else if (f.privates)
        parts << i18n::t("im.folders.allPrivates");
    else if (f.groups)
        parts << i18n::t("im.folders.allGroups");
    if (!f.include.isEmpty()) parts << i18n::t("im.folders.nChats", {{"n", int(f.include.size())}});
    if (f.noRead) parts << i18n::t("im.folders.unreadOnly");
    if (f.noMuted) parts << i18n::t("im.folders.noMuted");
    return parts.join(i18n::t("app.foldersPage.listSep"));
}

QList<ChatFolder> reordered(QList<ChatFolder> list, int from, int to) {
    if (from < 0 || from >= list.size() || to < 0 || to > list.size()) return list;
    const ChatFolder moved = list.takeAt(from);
    list.insert(from < to ? to - 1 : to, moved);
    return list;
}

std::optional<QString> refusal(const QString& name, const ChatFolder& f) {
    if (name.trimmed().isEmpty()) return QStringLiteral("folderEdit.nameRequired");
    if (!f.privates && !f.groups && f.include.isEmpty()) return QStringLiteral("folderEdit.chatsRequired");
    return std::nullopt;
}

ChatFolder withPicked(const ChatFolder& f, const QStringList& picked, bool include) {
    const QStringList& other = include ? f.exclude : f.include;
    QStringList rest;
    for (const QString& id : other)
        if (!picked.contains(id)) rest << id;
    ChatFolder::Changes change;
    if (include) {
        change.include = picked;
        change.exclude = rest;
    } else {
        change.exclude = picked;
        change.include = rest;
    }
    return f.copyWith(change);
}

}  // namespace folders_page

namespace {

QWidget* folderSectionHeader(const QString& text) {
    auto* header = new SectionHeader(text);
    header->setContentsMargins(20, 18, 20, 6);
    return header;
}

// An entry row: a glyph, a label, a click action.
QPushButton* entryRow(const QString& name, Glyph glyph, const QString& text, bool danger = false) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setProperty("variant", danger ? "danger" : "text");
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(glyphIcon(glyph, danger ? TgX::tg().danger : TgX::tg().accent, 20));
    b->setIconSize(QSize(20, 20));
    b->setMinimumHeight(48);
    b->setStyleSheet("text-align: left; padding-left: 20px;");
    return b;
}

}  // namespace

FoldersPage::FoldersPage(QWidget* parent) : Page(i18n::t("folders.title"), "grouped", parent) {
    setObjectName("foldersPage");
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 8, 0, 24);
    col->setSpacing(0);
    auto* intro = new QLabel(i18n::t("folders.intro"));
    intro->setWordWrap(true);
    intro->setProperty("role", "soft");
    intro->setContentsMargins(20, 8, 20, 4);
    col->addWidget(intro);
    col->addWidget(folderSectionHeader(i18n::t("folders.mine")));
    rows_ = new FolderRowsView;
    col->addWidget(rows_);
    auto* add = entryRow("newFolder", Glyph::plus, i18n::t("folders.new"));
    newEntry_ = add;
    col->addWidget(add);
    suggested_ = new QWidget;
    suggestedRows_ = new QVBoxLayout(suggested_);
    suggestedRows_->setContentsMargins(0, 0, 0, 0);
    suggestedRows_->setSpacing(0);
    col->addWidget(suggested_);
    col->addStretch();
    bodyLayout()->addWidget(pageScroll(content));

    connect(add, &QPushButton::clicked, this, [this] { push(this, new FolderEditPage); });
    connect(rows_, &FolderRowsView::activated, this, [this](int row) {
        if (row >= 0 && row < rows_->folders().size()) push(this, new FolderEditPage(rows_->folders()[row]));
    });
    connect(rows_, &FolderRowsView::moved, this, [this](int from, int to) {
        save(Folders::I().save(folders_page::reordered(Folders::I().folders.get(), from, to)));
    });
    Folders::I().folders.watch(this, [this](const auto&) { rebuild(); });
    rebuild();
}

void FoldersPage::save(QCoro::Task<> action) {
    launch(this, std::move(action));
}

void FoldersPage::rebuild() {
    const QList<ChatFolder>& list = Folders::I().folders.get();
    QList<int> counts;
    const auto& conversations = chats::im().conversations.get();
    for (const ChatFolder& f : list) {
        int n = 0;
        for (const auto& c : conversations) n += folders::inFolder(f, c.json());
        counts << n;
    }
    rows_->setFolders(list, counts);
    const bool room = list.size() < folders_page::kMaxFolders;
    newEntry_->setVisible(room);
    while (QLayoutItem* item = suggestedRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<ChatFolder> suggestions = folders::suggestedFolders(list);
    suggested_->setVisible(room && !suggestions.isEmpty());
    if (!room || suggestions.isEmpty()) return;
    suggestedRows_->addWidget(folderSectionHeader(i18n::t("folders.suggested")));
    for (const ChatFolder& s : suggestions) {
        auto* row = new QWidget;
        row->setObjectName("suggestion");
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(20, 8, 16, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(s.name);
        name->setStyleSheet("font-size: 15px; font-weight: 500;");
        auto* sub = new QLabel(folders_page::describe(s));
        sub->setObjectName("suggestionText");
        sub->setProperty("role", "soft");
        texts->addWidget(name);
        texts->addWidget(sub);
        h->addLayout(texts, 1);
        auto* add = new QPushButton(i18n::t("folders.add"));
        add->setObjectName("addSuggestion");
        add->setCursor(Qt::PointingHandCursor);
        add->setMinimumHeight(34);
        h->addWidget(add);
        connect(add, &QPushButton::clicked, this, [this, s] {
            Json j = s.toJson();
            j["id"] = folders::newFolderID().toStdString();
            save(Folders::I().put(ChatFolder::fromJson(j)));
        });
        suggestedRows_->addWidget(row);
    }
}

}  // namespace fenk::ui::chats

#include "moc_folders_page.cpp"
