/*
 * Draws a text as a QR picture and reads one back, offering both as function pointers in a table
 * behind one unmangled C symbol, with a null image or nullopt for failure.
 */
#include "qrkit/qr_kit.h"

// Texts come back as UTF-8 (the library's newer form of Result::text).
#define ZX_USE_UTF8 1
#include <qrencode.h>
#include <ZXing/ReadBarcode.h>

#include <memory>

namespace fenk::qrkit {
namespace {

QImage qrImage(const QString& text, int scale) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that fits; it returns null for empty
    // or overlong text.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) return {};
    constexpr int kQuiet = 4;
    const int n = code->width;
    // The quiet margin lies on both sides: 21 modules at scale 4 give (21 + 8) * 4 = 116 pixels.
    const int side = (n + 2 * kQuiet) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Only the lowest bit says dark or light; the others describe the module's role.
            if (!(code->data[y * n + x] & 1)) continue;
            for (int dy = 0; dy < scale; ++dy) {
                uchar* line = image.scanLine((y + kQuiet) * scale + dy);
                std::fill_n(line + (x + kQuiet) * scale, scale, uchar(0));
            }
        }
    return image;
}

std::optional<QString> readQr(const QImage& picture) {
    if (picture.isNull()) return std::nullopt;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows grey's pixels, so grey must outlive the read. QImage pads its rows, hence
    // the explicit stride.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    const QString text = QString::fromStdString(result.text());
    if (text.isEmpty()) return std::nullopt;
    return text;
}

}  // namespace
}  // namespace fenk::qrkit

extern "C" const fenk::qrkit::QrKit* fenk_qr_kit() {
    static const fenk::qrkit::QrKit kit{fenk::qrkit::qrImage, fenk::qrkit::readQr};
    return &kit;
}
