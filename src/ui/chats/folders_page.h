#pragma once
// The chat folder pages: the folder list (drag to reorder, suggestions), the
// folder editor, the chat picker and the dialog that sets the folders of one
// conversation. Every change goes through the folders store, and the pages
// show it once the store has published it.
#include "im/kinds/chat_folder.h"
#include "imsdk/im_types.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QLabel;
class QVBoxLayout;

namespace fenk::ui::chats {

namespace folders_page {

constexpr int kMaxFolders = 10;
constexpr int kMaxNameLength = 12;

// One line describing a folder's rule.
QString describe(const ChatFolder& folder);
// The list after dropping the row at from at position to (counted before the move).
QList<ChatFolder> reordered(QList<ChatFolder> list, int from, int to);
// The text key of the toast that refuses a save, or none when it may be saved.
std::optional<QString> refusal(const QString& name, const ChatFolder& folder);
// include or exclude after a pick: the picked ids, and the other list without them.
ChatFolder withPicked(const ChatFolder& folder, const QStringList& picked, bool include);

// The chosen ids, or none when cancelled.
QCoro::Task<std::optional<QStringList>> pickChats(QWidget* context, QString title,
                                                  QStringList chosen);
QCoro::Task<> chooseFolders(QWidget* context, imsdk::ImConversation conversation);

}  // namespace folders_page

class FolderRowsView;

class FoldersPage : public Page {
    Q_OBJECT
public:
    explicit FoldersPage(QWidget* parent = nullptr);
    FolderRowsView* rows() const { return rows_; }

private:
    void rebuild();
    void save(QCoro::Task<> action);

    FolderRowsView* rows_;
    QWidget* newEntry_;
    QWidget* suggested_;
    QVBoxLayout* suggestedRows_;
};

class FolderEditPage : public Page {
    Q_OBJECT
public:
    explicit FolderEditPage(std::optional<ChatFolder> folder = std::nullopt,
                            QWidget* parent = nullptr);
    const ChatFolder& working() const { return f_; }
    bool busy() const { return busy_; }
    bool dirty() const { return dirty_; }
    QCoro::Task<> save();

private:
    void rebuild();
    void edit(const ChatFolder& changed);
    void changedElsewhere(const QList<ChatFolder>& list);
    QCoro::Task<> pick(bool include);
    QCoro::Task<> remove();
    QWidget* chatRows(const QStringList& ids, bool include);

    ChatFolder f_;
    QLineEdit* name_;
    QLabel* counter_;
    bool busy_ = false, dirty_ = false;
    QWidget* saveButton_;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_;
};

}  // namespace fenk::ui::chats
