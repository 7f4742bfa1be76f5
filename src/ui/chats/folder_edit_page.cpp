#include "ui/chats/folders_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "im/kinds/folders_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/kit/page_scroll.h"
#include "ui/chats/chats_env.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/row_check_box.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::chats {
namespace {

ChatFolder emptyFolder() {
    ChatFolder f;
    f.id = folders::newFolderID();
    return f;
}

bool inStore(const QString& id) {
    const auto& list = Folders::I().folders.get();
    return std::any_of(list.begin(), list.end(), [&](const ChatFolder& f) { return f.id == id; });
}

QWidget* editorHeader(const QString& text) {
    auto* header = new SectionHeader(text);
    header->setContentsMargins(20, 18, 20, 6);
    return header;
}

QCheckBox* ruleBox(const QString& name, Glyph glyph, const QString& text, bool checked) {
    auto* box = new RowCheckBox(text);
    box->setObjectName(name);
    box->setChecked(checked);
    box->setIcon(glyphIcon(glyph, TgX::tg().textSoft, 20));
    box->setIconSize(QSize(20, 20));
    box->setMinimumHeight(46);
    box->setContentsMargins(20, 0, 20, 0);
    box->setStyleSheet("QCheckBox { font-size: 15px; }");
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

QPushButton* editorEntry(const QString& name, Glyph glyph, const QString& text, bool danger = false) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setProperty("variant", danger ? "danger" : "text");
    b->setIcon(glyphIcon(glyph, danger ? TgX::tg().danger : TgX::tg().accent, 20));
    b->setIconSize(QSize(20, 20));
    b->setMinimumHeight(46);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet("text-align: left; padding-left: 20px;");
    return b;
}

}  // namespace

FolderEditPage::FolderEditPage(std::optional<ChatFolder> folder, QWidget* parent)
    : Page(QString(""), "grouped", parent), f_(folder ? *folder : emptyFolder()) {
    setObjectName("folderEditPage");
    auto* save = new QPushButton(i18n::t("common.save"));
    save->setObjectName("saveFolder");
    save->setProperty("variant", "text");
    save->setCursor(Qt::PointingHandCursor);
    saveButton_ = save;
    addBarAction(save);
    connect(save, &QPushButton::clicked, this, [this] { launch(this, this->save()); });

    auto* holder = new QWidget;
    contentLayout_ = new QVBoxLayout(holder);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    auto* nameBox = new QWidget;
    auto* nameCol = new QVBoxLayout(nameBox);
    nameCol->setContentsMargins(20, 16, 20, 0);
    nameCol->setSpacing(4);
    auto* label = new QLabel(i18n::t("folderEdit.nameLabel"));
    label->setProperty("role", "soft");
    nameCol->addWidget(label);
    name_ = new QLineEdit(f_.name);
    name_->setObjectName("folderName");
    name_->setPlaceholderText(i18n::t("folderEdit.namePh"));
    name_->setMaxLength(folders_page::kMaxNameLength);
    nameCol->addWidget(name_);
    counter_ = new QLabel;
    counter_->setObjectName("nameCounter");
    counter_->setProperty("role", "soft");
    counter_->setAlignment(Qt::AlignRight);
    nameCol->addWidget(counter_);
    contentLayout_->addWidget(nameBox);
    const auto count = [this] {
        counter_->setText(QStringLiteral("%1/%2").arg(name_->text().size()).arg(folders_page::kMaxNameLength));
    };
    count();
    connect(name_, &QLineEdit::textEdited, this, [this, count] {
        dirty_ = true;
        count();
    });
    contentLayout_->addStretch();
    bodyLayout()->addWidget(pageScroll(holder));
    if (!inStore(f_.id)) name_->setFocus();
    Folders::I().folders.watch(this, [this](const QList<ChatFolder>& list) { changedElsewhere(list); });
    rebuild();
}

void FolderEditPage::rebuild() {
    const bool stored = inStore(f_.id);
    setTitle(i18n::t(stored ? "folderEdit.editTitle" : "folderEdit.newTitle"));
    saveButton_->setEnabled(!busy_);
    if (content_) {
        // Out of the page at once: the old rows are no longer found or shown
        // while they wait for deletion.
        contentLayout_->removeWidget(content_);
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 24);
    col->setSpacing(0);
    const auto flagBox = [this, col](const QString& name, Glyph glyph, const char* key, bool value,
                                     std::function<ChatFolder(bool)> change) {
        auto* box = ruleBox(name, glyph, i18n::t(key), value);
        connect(box, &QCheckBox::toggled, this, [this, change](bool on) { edit(change(on)); });
        col->addWidget(box);
    };
    col->addWidget(editorHeader(i18n::t("folderEdit.includeLabel")));
    flagBox("allPrivates", Glyph::person, "folderEdit.allPrivates", f_.privates,
            [this](bool on) { return f_.copyWith({.privates = on}); });
    flagBox("allGroups", Glyph::group, "folderEdit.allGroups", f_.groups,
            [this](bool on) { return f_.copyWith({.groups = on}); });
    col->addWidget(chatRows(f_.include, true));
    auto* add = editorEntry("addChats", Glyph::plus, i18n::t("folderEdit.addChat"));
    connect(add, &QPushButton::clicked, this, [this] { launch(this, pick(true)); });
    col->addWidget(add);
    col->addWidget(editorHeader(i18n::t("folderEdit.excludeLabel")));
    flagBox("noMuted", Glyph::mutedBell, "folderEdit.noMuted", f_.noMuted,
            [this](bool on) { return f_.copyWith({.noMuted = on}); });
    flagBox("noRead", Glyph::check, "folderEdit.noRead", f_.noRead,
            [this](bool on) { return f_.copyWith({.noRead = on}); });
    col->addWidget(chatRows(f_.exclude, false));
    auto* exclude = editorEntry("excludeChats", Glyph::minus, i18n::t("folderEdit.excludeChat"));
    connect(exclude, &QPushButton::clicked, this, [this] { launch(this, pick(false)); });
    col->addWidget(exclude);
    if (stored) {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setProperty("role", "divider");
        col->addSpacing(8);
        col->addWidget(line);
        auto* del = editorEntry("deleteFolder", Glyph::trash, i18n::t("folderEdit.deleteBtn"), true);
        connect(del, &QPushButton::clicked, this, [this] { launch(this, remove()); });
        col->addWidget(del);
    }
    contentLayout_->insertWidget(1, content_);
    // Shown now rather than when the layout gets to it, so the rows answer at once.
    content_->show();
}

QWidget* FolderEditPage::chatRows(const QStringList& ids, bool include) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QHash<QString, const imsdk::ImConversation*> byID;
    for (const auto& c : chats::im().conversations.get())
        byID.insert(QString::fromStdString(c.conversationID()), &c);
    for (const QString& id : ids) {
        const imsdk::ImConversation* c = byID.value(id);
        auto* row = new QWidget;
        row->setObjectName("chatRow");
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(20, 4, 12, 4);
        h->setSpacing(12);
        QString avatarID = id, name, face;
        if (c) {
            const QString user = QString::fromStdString(c->userID());
            const QString group = QString::fromStdString(c->groupID());
            avatarID = !user.isEmpty() ? user : !group.isEmpty() ? group : id;
            name = QString::fromStdString(c->showName());
            face = QString::fromStdString(c->faceURL());
        }
        h->addWidget(new Avatar(avatarID, name, face.isEmpty() ? std::nullopt : std::optional(face), 36));
        auto* title = new QLabel(c && !name.isEmpty() ? name : i18n::t("folderEdit.gone"));
        title->setObjectName("chatRowTitle");
        h->addWidget(title, 1);
        auto* remove = new QToolButton;
        remove->setObjectName("removeChat");
        remove->setToolTip(i18n::t("folderEdit.remove"));
        remove->setIcon(glyphIcon(Glyph::close, TgX::tg().textMuted, 20));
        remove->setIconSize(QSize(20, 20));
        remove->setCursor(Qt::PointingHandCursor);
        h->addWidget(remove);
        connect(remove, &QToolButton::clicked, this, [this, id, include] {
            QStringList list = include ? f_.include : f_.exclude;
            list.removeAll(id);
            edit(include ? f_.copyWith({.include = list}) : f_.copyWith({.exclude = list}));
        });
        col->addWidget(row);
    }
    return box;
}

void FolderEditPage::edit(const ChatFolder& changed) {
    dirty_ = true;
    f_ = changed;
    // Rebuilt after the click that caused it has been handled.
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void FolderEditPage::changedElsewhere(const QList<ChatFolder>& list) {
    for (const ChatFolder& f : list)
        if (f.id == f_.id) {
            if (dirty_) return;
            f_ = f;
            name_->setText(f.name);
            counter_->setText(QStringLiteral("%1/%2").arg(f.name.size()).arg(folders_page::kMaxNameLength));
            rebuild();
            return;
        }
    // Deleted elsewhere: the working copy stays; the title follows.
    rebuild();
}

QCoro::Task<> FolderEditPage::pick(bool include) {
    const QString title = i18n::t(include ? "folderEdit.addChat" : "folderEdit.excludeChat");
    auto picking = guard(this, folders_page::pickChats(this, title, include ? f_.include : f_.exclude));
    const auto picked = co_await std::move(picking);
    if (!picked) co_return;
    edit(folders_page::withPicked(f_, *picked, include));
}

QCoro::Task<> FolderEditPage::save() {
    const QString name = name_->text().trimmed();
    if (const auto refused = folders_page::refusal(name, f_)) {
        common::toast(this, i18n::t(*refused));
        co_return;
    }
    busy_ = true;
    saveButton_->setEnabled(false);
    Alive alive(this);
    try {
        auto putting = Folders::I().put(f_.copyWith({.name = name}));
        co_await std::move(putting);
        if (!alive) co_return;
        busy_ = false;
        finish();
        co_return;
    } catch (...) {
        if (!alive) co_return;
        common::toast(this, common::errText(std::current_exception()));
    }
    busy_ = false;
    saveButton_->setEnabled(true);
}

QCoro::Task<> FolderEditPage::remove() {
    auto asking = guard(this, common::confirm(this, i18n::t("folderEdit.deleteTitle", {{"name", f_.name}}),
                                              {i18n::t("folderEdit.deleteMsg"), i18n::t("common.delete"), true}));
    const bool sure = co_await std::move(asking);
    if (!sure) co_return;
    auto removing = guard(this, Folders::I().remove(f_.id));
    co_await std::move(removing);
    finish();
}

}  // namespace fenk::ui::chats
