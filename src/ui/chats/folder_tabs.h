#pragma once
// The folder tab strip above the conversation list: "all" and one tab per
// folder, each with its unread count; painted by one widget. A click selects
// the tab; a right click (or a long press) opens the tab's menu.
#include "im/kinds/chat_folder.h"
#include "imsdk/im_types.h"

#include <QFont>
#include <QWidget>

#include <optional>

namespace fenk::ui::chats {

class FolderTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    explicit FolderTabs(QWidget* parent = nullptr);

    // chats: the list before folder and search filtering (for the counts).
    void setData(QList<ChatFolder> folders, const std::vector<const imsdk::ImConversation*>& chats,
                 std::optional<QString> selected);
    // Tab 0 is "all"; tab i is folder i - 1.
    int tabAt(QPoint pos) const;
    QRect tabRect(int tab) const;
    int tabCount() const { return int(tabs_.size()); }
    QString countText(int tab) const { return tabs_.value(tab).count; }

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
    void layoutTabs();
    void startLongPress(int tab);

    QList<Tab> tabs_;
    std::optional<QString> selected_;
    int scroll_ = 0, hovered_ = -1, pressed_ = -1;
    bool longPressed_ = false;
    QFont font_, selectedFont_;
    class QTimer* longPress_;
};

}  // namespace fenk::ui::chats
