#pragma once
// Small media rules shared by every screen: which links may be loaded, the
// upload size limits, and the labels for sizes and durations.
#include <QString>

#include <optional>

namespace fenk::media {

// The loadable form of a media link: only links on the back end's own host,
// with http upgraded to the back end's https; nullopt when it must not load.
std::optional<QString> safeMediaUrl(const QString& link);
// A link to the back end's own media (its file store and media folders) as
// stored in a message with the origin of its day: the same path on today's
// origin, since the back end may come back on another port. Any other link
// is returned unchanged; the stored text is never rewritten.
QString ownMediaOnOrigin(const QString& link);

// nullopt when size fits the kind's upload limit ("image", "voice", "video",
// "file"), else the text to show. Any other kind throws std::out_of_range.
std::optional<QString> checkSize(const QString& kind, qint64 bytes);
// The limit in bytes of a kind (same kinds as checkSize).
qint64 uploadLimit(const QString& kind);
// The server's limits in MiB; a value of 0 or less keeps the current one.
// The voice limit never changes.
void applyUploadLimits(int fileMB, int imageMB, int videoMB);
// Restores the built-in limits (tests).
void resetUploadLimits();
// Routes every successful configuration load to applyUploadLimits. Done
// once when this file is linked; callable again without harm.
void installUploadLimits();

// "voice." plus the extension of the URL's last path segment, else "voice.m4a".
QString voiceFileName(const QString& url);
// The local path when the message is the user's own and the path is set.
std::optional<QString> ownLocalPath(const std::optional<QString>& path, bool isOwn);

QString durationLabel(qint64 seconds);  // "75:03"
QString sizeLabel(qint64 bytes);        // "1.5 KB"

}  // namespace fenk::media
