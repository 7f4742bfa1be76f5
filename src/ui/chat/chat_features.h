#pragma once
// The features of one chat screen, made once its list, composer and frame
// stand. Each registers itself with the page (ChatPage::addFeature); the
// page asks them through ChatFeature only and names none of them.
namespace fenk::ui::chat {

class ChatPage;

void installChatFeatures(ChatPage& page);

}  // namespace fenk::ui::chat
