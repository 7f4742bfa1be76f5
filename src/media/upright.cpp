/*
 * Turns JPEGs whose EXIF orientation is not 1 into upright copies. uprightImage() judges the head
 * of the file and only then reads it whole and hands it to a worker. There uprightJpegBytes()
 * decodes with the rotation applied, encodes again and puts the EXIF segments back without their
 * orientation tag. The passes over a JPEG share forEachExifBlock(), which hands out each TIFF
 * block as a range from s up to but not including e. If no upright copy comes about, the caller
 * gets the original path.
 */
#include "media/upright.h"

#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

#include "media/temp_path.h"

namespace fenk::upright {
namespace {

// Room for several segments of up to 65'537 bytes each. A segment that runs past the head ends the
// scan, and an orientation not found by then counts as 1.
constexpr qsizetype kHeadBytes = 262'144;
constexpr quint16 kOrientationTag = 0x0112;
// Pictures from outside are decoded with a pixel limit (about 16k x 16k).
constexpr int kMaxImageMegabytes = 1024;

// char may be signed, and a byte such as 0xFF would then compare as -1.
quint8 at(const QByteArray& b, qsizetype i) {
    return static_cast<quint8>(b[i]);
}

// Reads and writes numbers in the block's own byte order: bytes 12 01 are 0x0112 when little.
// Indexes are not checked here, so callers test the range first. It refers to the bytes without
// owning them and must not outlive them.
struct TiffReader {
    const QByteArray& b;
    bool little;
    quint16 u16(qsizetype i) const {
        return little ? quint16(at(b, i) | at(b, i + 1) << 8)
                      : quint16(at(b, i) << 8 | at(b, i + 1));
    }
    quint32 u32(qsizetype i) const {
        return little ? quint32(at(b, i)) | quint32(at(b, i + 1)) << 8 |
                            quint32(at(b, i + 2)) << 16 | quint32(at(b, i + 3)) << 24
                      : quint32(at(b, i)) << 24 | quint32(at(b, i + 1)) << 16 |
                            quint32(at(b, i + 2)) << 8 | quint32(at(b, i + 3));
    }
    void put16(QByteArray& out, qsizetype i, quint16 v) const {
        out[i] = char(little ? v & 0xff : v >> 8);
        out[i + 1] = char(little ? v >> 8 : v & 0xff);
    }
};

// The eight bytes are the byte order mark, the number 42 and the offset of the first directory,
// which callers read at s + 4.
std::optional<TiffReader> tiffHeader(const QByteArray& b, qsizetype s, qsizetype e) {
    if (e - s < 8) return std::nullopt;
    bool little;
    if (at(b, s) == 0x49 && at(b, s + 1) == 0x49)
        little = true;
    else if (at(b, s) == 0x4D && at(b, s + 1) == 0x4D)
        little = false;
    else
        return std::nullopt;
    TiffReader r{b, little};
    if (r.u16(s + 2) != 42) return std::nullopt;
    return r;
}

// Visits every EXIF segment's TIFF block until fn returns true.
template <typename Fn>
void forEachExifBlock(const QByteArray& b, Fn fn) {
    const qsizetype n = b.size();
    if (n < 4 || at(b, 0) != 0xFF || at(b, 1) != 0xD8) return;
    qsizetype pos = 2;
    while (pos + 4 <= n) {
        if (at(b, pos) != 0xFF) return;
        const quint8 marker = at(b, pos + 1);
        // Extra 0xFF bytes may pad the space before a marker.
        if (marker == 0xFF) {
            pos += 1;
            continue;
        }
        // These markers stand alone; reading a length after them would take other bytes for one.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        // The image ends or its compressed data begins, so the walk over segment headers stops.
        if (marker == 0xD9 || marker == 0xDA) return;
        const int len = at(b, pos + 2) << 8 | at(b, pos + 3);
        if (len < 2) return;
        // The length counts its own two bytes but not the marker: at pos 2 with length 16 the next
        // segment starts at 20.
        const qsizetype end = pos + 2 + len;
        if (end > n) return;
        // A length of 8 covers the length field and the six signature bytes, which puts the TIFF
        // block at pos + 10.
        if (marker == 0xE1 && len >= 8 && b.mid(pos + 4, 6) == QByteArray("Exif\0\0", 6)) {
            if (fn(pos + 10, end)) return;
        }
        pos = end;
    }
}

// Drops the orientation entry from IFD0 of every EXIF block, in place. Entries after
// it move up by one slot; offsets elsewhere are from the block start and stay valid.
void removeOrientationTag(QByteArray& jpeg) {
    // The walk reads the copy while jpeg is edited. Each replacement puts in as many bytes as it
    // takes out, so offsets found in one hold in the other.
    const QByteArray copy = jpeg;
    forEachExifBlock(copy, [&](qsizetype s, qsizetype e) {
        auto r = tiffHeader(copy, s, e);
        if (!r) return false;
        const quint32 o = r->u32(s + 4);
        // The header fills the first eight bytes, so no directory starts before them, and the
        // two-byte count must fit before e.
        if (o < 8 || s + qsizetype(o) + 2 > e) return false;
        const qsizetype dir = s + o;
        const quint16 count = r->u16(dir);
        const qsizetype entries = dir + 2;
        // Twelve bytes per entry, then the four-byte offset of the next directory: with dir at 100
        // and 3 entries it ends at 142.
        const qsizetype nextPtrEnd = entries + 12 * qsizetype(count) + 4;
        if (nextPtrEnd > e) return false;
        for (quint16 i = 0; i < count; ++i) {
            const qsizetype entry = entries + 12 * i;
            if (r->u16(entry) != kOrientationTag) continue;
            // Shift later entries and the next-directory pointer left by one slot.
            const qsizetype tail = nextPtrEnd - (entry + 12);
            jpeg.replace(entry, tail, copy.mid(entry + 12, tail));
            r->put16(jpeg, dir, count - 1);
            break;
        }
        return false;
    });
}

// The original file's EXIF segments, to carry over into the re-encoded picture.
QByteArray exifSegments(const QByteArray& jpeg) {
    QByteArray out;
    forEachExifBlock(jpeg, [&](qsizetype s, qsizetype e) {
        // s lies ten bytes after the segment's marker, so this takes marker, length and signature
        // along and the piece can be inserted as it is.
        out += jpeg.mid(s - 10, e - (s - 10));
        return false;
    });
    return out;
}

}  // namespace

// 0 means no usable value, as distinct from a stored 1; jpegOrientation() goes on to the next
// block only on 0.
int tiffOrientation(const QByteArray& b, qsizetype s, qsizetype e) {
    auto r = tiffHeader(b, s, e);
    if (!r) return 0;
    const quint32 o = r->u32(s + 4);
    if (o < 8 || s + qsizetype(o) + 2 > e) return 0;
    const qsizetype dir = s + o;
    const quint16 count = r->u16(dir);
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype entry = dir + 2 + 12 * qsizetype(i);
        if (entry + 12 > e) return 0;
        if (r->u16(entry) != kOrientationTag) continue;
        const quint16 type = r->u16(entry + 2);
        // Type 3 is a 16-bit and type 4 a 32-bit number, both held in the entry itself at offset
        // 8. Other types count as unusable.
        const quint32 v = type == 3 ? r->u16(entry + 8) : type == 4 ? r->u32(entry + 8) : 0;
        return v >= 1 && v <= 8 ? int(v) : 0;
    }
    return 0;
}

// The first block with a usable value decides. Without one, or for bytes that are no JPEG, the
// answer is 1 and the picture is left alone.
int jpegOrientation(const QByteArray& bytes) {
    int found = 1;
    forEachExifBlock(bytes, [&](qsizetype s, qsizetype e) {
        const int o = tiffOrientation(bytes, s, e);
        if (o != 0) found = o;
        return o != 0;
    });
    return found;
}

std::optional<QByteArray> uprightJpegBytes(const QByteArray& bytes) {
    if (jpegOrientation(bytes) == 1) return std::nullopt;
    QBuffer in;
    in.setData(bytes);
    QImageReader reader(&in, "jpeg");
    reader.setAutoTransform(true);  // bakes the EXIF orientation into the pixels
    reader.setAllocationLimit(kMaxImageMegabytes);
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(90);
    if (!writer.write(image)) return std::nullopt;
    // Qt writes no EXIF: put the original's back, minus the orientation tag.
    QByteArray exif = exifSegments(bytes);
    if (!exif.isEmpty() && encoded.size() > 2) {
        // Offset 2 is just after the start marker, ahead of the segments Qt wrote.
        encoded.insert(2, exif);
        removeOrientationTag(encoded);
    }
    return encoded;
}

QCoro::Task<QString> uprightImage(QString path, std::function<QString(const QString&)> temp) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) co_return path;
    const QByteArray head = file.read(kHeadBytes);
    if (jpegOrientation(head) == 1) co_return path;
    if (!file.seek(0)) co_return path;
    const QByteArray all = file.readAll();
    file.close();
    // Bound to a local first: GCC 12 mishandles temporaries inside a co_await expression.
    auto job = QtConcurrent::run([all] { return uprightJpegBytes(all); });
    const std::optional<QByteArray> result = co_await job;
    if (!result) co_return path;
    const QString target = temp ? temp("jpg") : media::tempPath("jpg");
    QFile outFile(target);
    // A short write counts as a failure, and the partial file is removed before the original path
    // is returned.
    if (!outFile.open(QIODevice::WriteOnly) || outFile.write(*result) != result->size()) {
        outFile.remove();
        co_return path;
    }
    co_return target;
}

}  // namespace fenk::upright
