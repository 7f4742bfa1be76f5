#pragma once
// The QR library's entry (libfenk_qrkit): drawing with libqrencode and reading
// with zxing-cpp, opened on the first code drawn or read (ui/auth/qr_code.h),
// so start-up maps neither library.
#include <QImage>
#include <QString>

#include <optional>

#if defined(_WIN32)
#define FENK_QRKIT_EXPORT __declspec(dllexport)
#else
#define FENK_QRKIT_EXPORT __attribute__((visibility("default")))
#endif

namespace fenk::qrkit {

struct QrKit {
    QImage (*image)(const QString& text, int scale) = nullptr;
    std::optional<QString> (*read)(const QImage& picture) = nullptr;
};

}  // namespace fenk::qrkit

extern "C" FENK_QRKIT_EXPORT const fenk::qrkit::QrKit* fenk_qr_kit();
