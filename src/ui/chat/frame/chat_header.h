#pragma once
// The chat header: back button, the title (name, couple heart, streak badge)
// over the subtitle (typing, or member count, bot label, burn line, the pair's
// together line and presence), the more menu and the conversation's avatar.
// The title and the avatar open the info page; the together line the pair page.
#include "ui/kit/menu.h"

#include <QWidget>

#include <vector>

class QLabel;

namespace fenk::ui {
class PresenceText;
}
namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::frame {

struct MoreMenuFacts {
    bool translationAvailable = false;
    bool autoTranslateOn = false;
    bool isChannel = false;
    bool burnOffered = false;
    int myRole = 0;
};
// The more menu's entries in their order: "search", "autoTranslate", "burn",
// "scheduled", "clear", each where it applies.
std::vector<MenuItem> moreMenuEntries(const MoreMenuFacts& facts);

class ChatHeader : public QWidget {
    Q_OBJECT
public:
    explicit ChatHeader(ChatPage& page, QWidget* parent = nullptr);
    void refresh();
    QString titleText() const;
    QString subtitleText() const;
    // The typing indicator's label, "" when nobody types (or in a channel).
    QString typingText() const;
    // The pair pieces as shown now: the couple heart, the streak badge and
    // the together line ("" when none).
    bool heartShown() const;
    QString streakText() const;
    QString togetherText() const;
    QWidget* moreButton() const { return more_; }
    // A feature's button, placed before the more button (the group call's).
    void addAction(QWidget* button);

signals:
    void infoRequested();
    void moreRequested(QPoint at);  // in the header's coordinates

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    ChatPage& page_;
    QWidget* back_ = nullptr;
    QWidget* titleBox_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* typing_ = nullptr;
    QWidget* heart_ = nullptr;
    QLabel* streak_ = nullptr;
    QWidget* pairLine_ = nullptr;
    QLabel* together_ = nullptr;
    QLabel* presenceDot_ = nullptr;
    PresenceText* presence_ = nullptr;
    QWidget* more_ = nullptr;
    QWidget* avatarHolder_ = nullptr;
    QWidget* avatar_ = nullptr;
    QString avatarKey_;
};

}  // namespace fenk::ui::chat::frame
