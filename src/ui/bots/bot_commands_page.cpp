/*
 * Edits a bot's commands as rows of two text fields and sends the whole list in one update. rows_
 * holds the order and the field pointers; addRow(), removeRow() and moveRow() change it and then
 * call relayout(), which builds the visible blocks from it. save() has the typed texts checked,
 * and run() sends them and closes the page with the saved settings. Unsaved edits live only in the
 * fields, so the fields must survive each rebuild.
 */
#include "ui/bots/bot_pages.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/biz_api.h"
#include "im/kinds/bot_settings.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/page_scroll.h"
#include "ui/widgets/common.h"

namespace fenk::ui::bots {

using i18n::t;

BotCommandsPage::BotCommandsPage(QString botID, QList<BotCommand> commands, QWidget* parent)
    : Page(t("bots.commands"), "grouped", parent), botID_(std::move(botID)) {
    setObjectName("botCommandsPage");
    save_ = new QPushButton(t("common.save"));
    save_->setObjectName("save");
    save_->setFlat(true);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    addBarAction(save_);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 16);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(10);
    col->addLayout(rowsLayout_);
    add_ = new QPushButton("+ " + t("bots.addCommand"));
    add_->setObjectName("addCommand");
    add_->setProperty("variant", "text");
    connect(add_, &QPushButton::clicked, this, [this] { addRow(); });
    col->addWidget(add_, 0, Qt::AlignLeft);
    col->addStretch(1);
    bodyLayout()->addWidget(pageScroll(content), 1);
    // rowsLayout_ and add_ must be set before the first addRow(), since it ends in relayout(),
    // which uses both.
    for (const BotCommand& c : commands) addRow(c.command, c.description);
    relayout();
}

void BotCommandsPage::addRow(const QString& command, const QString& description) {
    // At 100 rows a further call does nothing; relayout() also disables the add button at that
    // count.
    if (int(rows_.size()) >= kMaxRows) return;
    auto* cmd = new QLineEdit(command);
    cmd->setPlaceholderText("/ " + t("bots.commandNamePh"));
    cmd->setMaxLength(33);
    cmd->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    auto* desc = new QLineEdit(description);
    desc->setPlaceholderText(t("bots.commandDescPh"));
    desc->setMaxLength(256);
    // The new fields have no parent yet; relayout() puts them into a block, which then owns them.
    rows_.push_back({cmd, desc});
    relayout();
}

void BotCommandsPage::removeRow(int index) {
    if (index < 0 || index >= int(rows_.size())) return;
    // Deleting a field also takes it out of its old block. The row must leave rows_ before
    // relayout(), which would otherwise touch the deleted fields.
    delete rows_[size_t(index)].command;
    delete rows_[size_t(index)].description;
    rows_.erase(rows_.begin() + index);
    relayout();
}

void BotCommandsPage::moveRow(int index, int delta) {
    QList<int> order;
    for (int i = 0; i < int(rows_.size()); ++i) order << i;
    // The helper reorders row numbers, and the rows follow: a result of 0, 2, 1 makes the third
    // row the second. Each number must come back exactly once, or a row would be lost or doubled.
    const QList<int> moved = bot_settings::moved(order, index, delta);
    std::vector<Row> next;
    for (int i : moved) next.push_back(rows_[size_t(i)]);
    rows_ = std::move(next);
    relayout();
}

// Blocks are made again around the same fields, so texts move with their row.
void BotCommandsPage::relayout() {
    // takeAt() hands the layout item over to the caller, so it is deleted here along with the
    // block it held.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The fields are children of the old blocks and would be destroyed with them, so they
            // are detached first.
            for (const Row& r : rows_) {
                r.command->setParent(nullptr);
                r.description->setParent(nullptr);
            }
            // Deleted later because this often runs inside the click of a button that sits in this
            // very block.
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < int(rows_.size()); ++i) {
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("commandRow%1").arg(i));
        auto* h = new QHBoxLayout(block);
        h->setContentsMargins(0, 0, 0, 0);
        auto* fields = new QVBoxLayout;
        fields->setSpacing(4);
        fields->addWidget(rows_[size_t(i)].command);
        fields->addWidget(rows_[size_t(i)].description);
        h->addLayout(fields, 1);
        auto button = [&](const QString& text, const char* name, bool enabled, std::function<void()> act) {
            auto* b = new QPushButton(text);
            b->setObjectName(name);
            b->setProperty("variant", "plain");
            b->setEnabled(enabled);
            b->setFixedWidth(34);
            connect(b, &QPushButton::clicked, this, std::move(act));
            h->addWidget(b);
        };
        // The captured index is the position at build time. It stays right because each change of
        // rows_ builds all blocks again. With three rows, row 0 cannot go up and row 2 cannot go
        // down, as 2 + 1 is not below 3.
        button("↑", "moveUp", i > 0, [this, i] { moveRow(i, -1); });
        button("↓", "moveDown", i + 1 < int(rows_.size()), [this, i] { moveRow(i, 1); });
        button("✕", "remove", true, [this, i] { removeRow(i); });
        block->findChild<QPushButton*>("moveUp")->setToolTip(t("bots.moveUp"));
        block->findChild<QPushButton*>("moveDown")->setToolTip(t("bots.moveDown"));
        block->findChild<QPushButton*>("remove")->setToolTip(t("common.delete"));
        rowsLayout_->addWidget(block);
    }
    add_->setEnabled(int(rows_.size()) < kMaxRows);
}

void BotCommandsPage::save() {
    if (saving_) return;
    QList<std::pair<QString, QString>> texts;
    for (const Row& r : rows_) texts.append({r.command->text(), r.description->text()});
    auto [commands, error] = bot_settings::checkCommands(texts);
    // One error stops the save before anything is sent; the toast names the command at fault, and
    // the fields stay as typed.
    if (error) {
        common::toast(this, t(error->key, {{"cmd", error->command}}));
        return;
    }
    launch(this, run(commands));
}

QCoro::Task<> BotCommandsPage::run(QList<BotCommand> commands) {
    Alive alive(this);
    saving_ = true;
    save_->setEnabled(false);
    try {
        auto asking = chats::im().biz().updateBot(botID_, bot_settings::commandsChange(commands));
        BotSettings saved = co_await std::move(asking);
        if (!alive) co_return;
        // saving_ stays set while the page closes, so a further save() does nothing.
        finish(saved);
        co_return;
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
    if (!alive) co_return;
    saving_ = false;
    save_->setEnabled(true);
}

}  // namespace fenk::ui::bots
