// Qt's clipboard speaks the X11 selection protocol: pictures as "image/png"
// (plus the converted forms Qt offers from an image), files as a URI list with
// the file managers' "copy" marker.
#include "runner/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <atomic>

namespace fenk::runner {
namespace {

constexpr char kPng[] = "image/png";
constexpr char kGnomeFiles[] = "x-special/gnome-copied-files";

std::atomic<std::int64_t> gSequence{1};

// The clipboard, watched for changes from the first use on.
QClipboard* systemClipboard() {
    static bool watching = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard && !watching) {
        watching = true;
        QObject::connect(clipboard, &QClipboard::changed, clipboard, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard) ++gSequence;
        });
    }
    return clipboard;
}

}  // namespace

std::string Clipboard::ReadPng() {
    QClipboard* clipboard = systemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime) return {};
    if (mime->hasFormat(kPng)) return mime->data(kPng).toStdString();
    if (!mime->hasImage()) return {};
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) return {};
    return png.toStdString();
}

bool Clipboard::WriteImage(NativeWindow, std::string_view encoded) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(encoded.data()), int(encoded.size())))
        return false;
    QClipboard* clipboard = systemClipboard();
    if (!clipboard) return false;
    auto* mime = new QMimeData;
    mime->setImageData(image);
    mime->setData(kPng, QByteArray(encoded.data(), qsizetype(encoded.size())));
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    return true;
}

std::vector<std::string> Clipboard::ReadFiles() {
    QClipboard* clipboard = systemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

bool Clipboard::WriteFiles(NativeWindow, const std::vector<std::string>& paths) {
    if (paths.empty()) return false;
    QClipboard* clipboard = systemClipboard();
    if (!clipboard) return false;
    QList<QUrl> urls;
    QByteArray gnome = "copy";
    for (const std::string& path : paths) {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
        urls.append(url);
        gnome += "\n" + url.toEncoded();
    }
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    mime->setData(kGnomeFiles, gnome);
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    return true;
}

std::int64_t Clipboard::sequenceNumber() {
    systemClipboard();
    return gSequence.load();
}

}  // namespace fenk::runner
