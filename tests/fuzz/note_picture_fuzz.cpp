// Pictures and pasted text from outside on their way into a note: any bytes
// are prepared or refused (never a crash, never a result larger than the
// note's 2560 px bound unless passed through untouched), and the pasted-text
// readers take anything.
#include "notes/media/note_picture.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>

using namespace fenk::notes::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)imageKind(bytes);
    try {
        const PreparedPicture out = prepareNoteImage(bytes);
        if (out.bytes != bytes) {
            QImage image;
            if (!image.loadFromData(out.bytes)) std::abort();
            if (std::max(image.width(), image.height()) > kMaxSide) std::abort();
        }
    } catch (const UnsupportedPicture&) {
    }
    const QString text = QString::fromUtf8(bytes);
    if (const auto read = dataUrlImage(text)) {
        if (!read->mime.startsWith(QLatin1String("image/"))) std::abort();
    }
    (void)htmlHasWords(text);
    (void)pastedWords(text);
    (void)videoMimeOfPath(text);
    return 0;
}
