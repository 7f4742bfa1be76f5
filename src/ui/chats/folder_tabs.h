#pragma once
// The folder tab strip above the conversation list: "all" and one tab per
// folder, each with its unread count; painted by one widget. A click selects
// the tab; a right click (or a long press) opens the tab's menu.
#include "im/kinds/chat_folder.h"
#include "imsdk/im_types.h"
#include "imsdk/record_memo.h"

#include <QFont>
#include <QWidget>

#include <optional>

namespace fenk::ui::chats {

struct FolderTabsRule;

class FolderTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    explicit FolderTabs(QWidget* parent = nullptr);
    ~FolderTabs() override;

    // chats: the list before folder and search filtering (for the counts).
    // What each chat counts for is kept by its revision while the folders
    // stay the same: only chats changed since the last call are read.
    void setData(QList<ChatFolder> folders, const std::vector<const imsdk::ImConversation*>& chats,
                 std::optional<QString> selected);
    // Tab 0 is "all"; tab i is folder i - 1.
    int tabAt(QPoint pos) const;
    QRect tabRect(int tab) const;
    int tabCount() const { return int(tabs_.size()); }
    QString countText(int tab) const { return tabs_.value(tab).count; }
    // How many times a chat was read for the counts (tests, benchmarks).
    size_t countedChats() const { return counted_.derived(); }

signals:
    void tabClicked(std::optional<QString> folderID);
    void tabMenuRequested(std::optional<QString> folderID, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    struct Tab {
        std::optional<QString> id;
        QString label, count;
        int left = 0, width = 0;
    };
    // Whether a chat counts (unread, not muted), and the folders it counts in as bits.
    struct Counted {
        bool unread = false;
        uint64_t folders = 0;
    };
    static constexpr size_t kKeptFolders = 64;
    Counted countedOf(const QList<ChatFolder>& folders, const imsdk::ImConversation& c) const;
    void layoutTabs();
    void startLongPress(int tab);

    QList<Tab> tabs_;
    QList<ChatFolder> countedFolders_;
    std::vector<FolderTabsRule> rules_;
    imsdk::RecordMemo<Counted> counted_;
    std::optional<QString> selected_;
    int scroll_ = 0, hovered_ = -1, pressed_ = -1;
    bool longPressed_ = false;
    QFont font_, selectedFont_;
    class QTimer* longPress_;
};

}  // namespace fenk::ui::chats
