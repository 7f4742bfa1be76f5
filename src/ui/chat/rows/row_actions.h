#pragma once
// What a click on a row does: links open, files download and open, voices
// play, places open in the map application, quotes and pin tips jump, a
// revoked text goes back into the composer. Installed on a chat screen with
// its painter and its loaders.
#include <qcoro/qcorotask.h>
#include <QString>

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat {
class ChatPage;
struct RowHit;
}  // namespace fenk::ui::chat

namespace fenk::ui::chat::rows {

class RowMedia;

// Gives the page's list the bubble rows and connects their clicks; the
// loaders live as long as the page.
RowMedia* installRows(ChatPage* page);

// Runs the action of a click on the row of message key.
void runRowAction(ChatPage* page, RowMedia* media, const QString& key, const RowHit& hit);

// A file message's menu: save a copy where the user chooses (proposing the
// file's own name), or show it in its folder; received files are downloaded
// into the cache first.
QCoro::Task<> saveFileOf(ChatPage* page, imsdk::ImMessage m);

// "Forwarded from <channel>": the channel's chat when the user is in it, else
// its preview (by the name the back end gives, else the one the message
// carries), else "channels.notFound".
QCoro::Task<> openForwardedChannel(ChatPage* page, imsdk::ImMessage m);
QCoro::Task<> showFileInFolder(ChatPage* page, imsdk::ImMessage m);

}  // namespace fenk::ui::chat::rows
