/*
 * Picks the file and the link from which a message's picture or video snapshot can be shown.
 * localPath and pictureUrl each answer for one source and give nullopt when it may not be used;
 * quoteThumb asks for both and leaves the choice between them to its caller. Nothing is cached, so
 * each call reads the message again.
 */
#include "ui/chat/rows/media_sources.h"

#include "imsdk/im_types.h"
#include "media/media_rules.h"
#include "media/sent_paths.h"

#include <QFileInfo>

namespace fenk::ui::chat::rows {

std::optional<QString> localPath(const imsdk::ImMessage& m, const QString& path, const QString& me) {
    // An empty me is ruled out first, otherwise it would match a message whose sender is empty
    // too.
    const bool own = !me.isEmpty() && QString::fromStdString(m.sendID()) == me;
    const auto mine = media::ownLocalPath(path.isEmpty() ? std::nullopt : std::optional(path), own);
    if (!mine || !media::isSentPath(QString::fromStdString(m.clientMsgID()), *mine)) return std::nullopt;
    // Comes last because it touches the disk. The answer holds for this moment only: the file can
    // be gone by the time it is opened.
    if (!QFileInfo::exists(*mine)) return std::nullopt;
    return mine;
}

std::optional<QString> pictureUrl(const imsdk::ImMessage& m, bool big) {
    const Json pic = m.pictureElem();
    // A picture entry whose url is absent, not a string or empty counts as not present, so the
    // search moves on to the next key.
    auto urlOf = [&](const char* key) -> std::optional<QString> {
        auto it = pic.find(key);
        if (it == pic.end() || !it->is_object()) return std::nullopt;
        auto url = it->find("url");
        if (url == it->end() || !url->is_string() || url->get<std::string>().empty()) return std::nullopt;
        return QString::fromStdString(url->get<std::string>());
    };
    static const char* const kThumbOrder[] = {"snapshotPicture", "bigPicture", "sourcePicture"};
    // The snapshot is left out here, so a caller asking for the big picture learns that there is
    // none and can choose its own fallback.
    static const char* const kBigOrder[] = {"sourcePicture", "bigPicture"};
    const auto order = big ? QList<const char*>(std::begin(kBigOrder), std::end(kBigOrder))
                           : QList<const char*>(std::begin(kThumbOrder), std::end(kThumbOrder));
    for (const char* key : order)
        if (auto url = urlOf(key)) return media::safeMediaUrl(*url);
    return std::nullopt;
}

std::optional<QuoteThumb> quoteThumb(const imsdk::ImMessage& m, const QString& me) {
    const auto textIn = [](const Json& o, const char* key) {
        auto it = o.is_object() ? o.find(key) : o.end();
        return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    QuoteThumb t;
    if (m.contentType() == 102) {
        t.url = pictureUrl(m).value_or(QString());
        t.localPath = localPath(m, textIn(m.pictureElem(), "sourcePath"), me).value_or(QString());
    } else if (m.contentType() == 104) {
        const Json v = m.videoElem();
        t.url = media::safeMediaUrl(textIn(v, "snapshotUrl")).value_or(QString());
        t.localPath = localPath(m, textIn(v, "snapshotPath"), me).value_or(QString());
        t.video = true;
    } else {
        return std::nullopt;
    }
    // Callers thus get a thumb with at least one source, or none at all.
    if (t.url.isEmpty() && t.localPath.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace fenk::ui::chat::rows
