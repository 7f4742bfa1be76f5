#pragma once
// Everything around the chat screen's message list: the header (or the
// search bar), the banner column (stranger banner), the pin bar, the search
// navigator in place of the composer, the burn and screenshot handling, and
// the message menu with selection mode. Built and started
// by the chat screen; reads the screen's state through its accessors.
#include "ui/chat/frame/stranger_banner.h"

#include "ui/kit/menu.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace fenk::ui::chat {
class ChatPage;
namespace menu {
class ChatMenu;
}
}  // namespace fenk::ui::chat

namespace fenk::ui::chat::frame {

class ChatBurn;
class ChatHeader;
class ChatPins;
class ChatSearch;
class PinBar;

class ChatFrame : public QObject {
    Q_OBJECT
public:
    explicit ChatFrame(ChatPage& page);
    ~ChatFrame() override;

    void start();
    void dispose();
    // Draws the header, banners and pin bar again from the screen's state.
    void refresh();

    ChatPins* pins() const { return pins_; }
    ChatSearch* search() const { return search_; }
    ChatBurn* burn() const { return burn_; }
    ChatHeader* header() const { return header_; }
    PinBar* pinBar() const { return pinBar_; }
    StrangerBanner* stranger() const { return stranger_; }
    menu::ChatMenu* menu() const { return menu_; }

    bool peerIsBot() const { return peerIsBot_; }
    bool isChannel() const;
    bool _liveOffered() const;
    bool _callOffered() const;
    const std::optional<PeerRelation>& peerRelation() const { return _peerRelation; }
    // The chat screen opened most recently of those still open.
    bool isNewestScreen() const;
    static QList<QPointer<ChatPage>>& openScreens();

    QCoro::Task<> _moreMenu(QPoint at);
    QCoro::Task<> _messageMenu(QString clientMsgID, std::optional<QPoint> globalAt);
    QCoro::Task<> _openInfo();

    // The info page of the peer, group or channel; those pages plug in here.
    static std::function<QWidget*(ChatPage&)>& infoPageHook();
    // Starts a call ("voice" or "video") with the peer; completes with a text
    // to toast, or none. The calls area sets it; unset, no call is offered.
    using StartCall = std::function<QCoro::Task<std::optional<QString>>(QString peer, QString kind)>;
    static StartCall& startCallHook();
    // The group call's ways in: the header's call button and the banner of a
    // running call. The group-call area sets it; unset, a group chat has neither.
    struct GroupCallEntries {
        std::function<QWidget*(ChatPage&)> button{};
        std::function<QWidget*(ChatPage&)> banner{};
    };
    static GroupCallEntries& groupCallHook();
    // Group calls are switched on, and this is a group (not a channel) I am still in.
    bool _groupCallOffered() const;
    QWidget* groupCallButton() const { return gcallButton_; }
    QWidget* groupCallBanner() const { return gcallBanner_; }
    // The composer's call action, when a call is offered in this chat now.
    std::function<void(QString kind)> callAction();
    // Flows of the more menu built elsewhere ("autoTranslate", "scheduled",
    // "clear"); an entry shows only once its flow is registered here.
    using MoreAction = std::function<QCoro::Task<>(ChatPage&)>;
    static QHash<QString, MoreAction>& moreActions();
    // The more menu's entries as offered now.
    std::vector<MenuItem> moreEntries() const;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    ChatPage& page_;
    ChatPins* pins_ = nullptr;
    ChatSearch* search_ = nullptr;
    ChatBurn* burn_ = nullptr;
    ChatHeader* header_ = nullptr;
    PinBar* pinBar_ = nullptr;
    StrangerBanner* stranger_ = nullptr;
    QWidget* gcallButton_ = nullptr;
    QWidget* gcallBanner_ = nullptr;
    menu::ChatMenu* menu_ = nullptr;
    std::optional<PeerRelation> _peerRelation;
    bool peerIsBot_ = false;
    bool disposed_ = false;
};

}  // namespace fenk::ui::chat::frame
