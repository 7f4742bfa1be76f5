#pragma once
// The chats tab of the home window: the search field, the folder tabs and
// the conversation list with its empty states. The list follows Im's
// conversations, the folders store and the search text; rows open chats and
// carry the row menu.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "imsdk/im_types.h"

class QLineEdit;
class QStackedWidget;
class QLabel;
class QPushButton;

namespace fenk {
class Im;
struct ChatFolder;
}

namespace fenk::ui::chats {

class ChatListView;
class FolderTabs;
class GroupReadChecks;
class ListedChats;

class ChatsTab : public QWidget {
    Q_OBJECT
public:
    explicit ChatsTab(QWidget* parent = nullptr);
    ~ChatsTab() override;

    // The home window's search shortcut.
    void focusSearch();
    ChatListView* list() const { return list_; }
    FolderTabs* folderTabs() const { return tabs_; }
    GroupReadChecks* readChecks() const { return checks_; }
    // How many times the whole list was handed over (tests: one per change).
    int rebuilds() const { return rebuilds_; }
    const ListedChats& listed() const { return *listed_; }

private:
    // The list changed: only its changed chats are decided again.
    void rebuild();
    // What leaves chats out changed (folders, search, the Us space): every chat is.
    void rebuildAll();
    void refreshContext();
    void showEmpty(const std::optional<ChatFolder>& folder, bool searching);
    QCoro::Task<> submitted(QString text);
    void openRow(int row);
    void showSelected();
    void rowMenu(int row, QPoint globalPos);
    void tabMenu(std::optional<QString> folderID, QPoint globalPos);

    Im& im_;
    QLineEdit* search_;
    FolderTabs* tabs_;
    QStackedWidget* stack_;
    ChatListView* list_;
    QWidget* empty_;
    QWidget* emptyGlyph_;
    QLabel* emptyTitle_;
    QLabel* emptyHint_;
    QPushButton* emptyAction_;
    GroupReadChecks* checks_;
    QWidget* stories_ = nullptr;
    std::unique_ptr<ListedChats> listed_;
    bool rulesChanged_ = true;
    int rebuilds_ = 0;
};

}  // namespace fenk::ui::chats
