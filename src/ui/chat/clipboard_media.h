#pragma once
// Copying a picture, video or file message to the system clipboard through
// the runner: a picture as PNG image data, a video or file as a file, as
// Explorer's copy does. Received media is downloaded through the shared cache
// first; only the full-size picture is copied, never the thumbnail.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::clipboard_media {

struct CopySource {
    bool isImage = false;
    std::optional<QString> localPath{};  // my own message's file on this device
    QString name{};                      // the download's file name
    std::optional<QString> url{};        // only on the back end's host
    bool operator==(const CopySource&) const = default;
};

// A copy that did not reach the clipboard ("clipboard", "png", or why).
class CopyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Pictures above this are not decoded for the clipboard.
constexpr qint64 kMaxPictureBytes = 64LL << 20;

// What can be copied of a message; none for other kinds or without a source.
// me: the signed-in user (only my own message's local file is read).
std::optional<CopySource> copySource(const imsdk::ImMessage& m, const QString& me);
// The same when the caller knows only whether I sent the message.
std::optional<CopySource> copySourceOf(const imsdk::ImMessage& m, bool mine);
bool isPng(const QByteArray& bytes);
// The bytes as PNG: PNG input unchanged, anything else decoded (first frame)
// and encoded off the UI thread; throws CopyError("png") when that fails.
QCoro::Task<QByteArray> pngOf(QByteArray bytes);
// Puts the source on the clipboard or throws.
QCoro::Task<> copyMedia(CopySource source);
// The message menu's "copyMedia": copies with the toasts ("chat.copyPreparing"
// after 600 ms, then "common.copied" or "chat.copyFailed").
QCoro::Task<> copyMessageMediaToClipboard(ChatPage* page, QString clientMsgID);

}  // namespace fenk::ui::chat::clipboard_media
