#pragma once
// Where a message's media is read from. A local path is trusted only for the
// signed-in user's own message (the path this device recorded when it sent
// it) and only while the file exists; a path that arrived inside a message,
// a forwarded copy's included, is never read. Links pass safeMediaUrl.
#include <QString>

#include <optional>

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat::rows {

std::optional<QString> localPath(const imsdk::ImMessage& m, const QString& path, const QString& me);
// The picture's link: snapshot, big, source (big: source, big); the first
// present one decides, so an off-host first link gives none.
std::optional<QString> pictureUrl(const imsdk::ImMessage& m, bool big = false);

// The small picture that stands for a quoted or pinned message: a picture's
// or a video snapshot's own file or link; none for other kinds.
struct QuoteThumb {
    QString localPath{};  // "" when none
    QString url{};        // "" when none
    bool video = false;
};
std::optional<QuoteThumb> quoteThumb(const imsdk::ImMessage& m, const QString& me);

}  // namespace fenk::ui::chat::rows
