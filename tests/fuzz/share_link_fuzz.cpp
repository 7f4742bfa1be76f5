// Share-link parsing: any scanned or pasted text gives a link or none.
#include "services/share_link.h"

#include <cstdint>

using namespace fenk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto link = share_link::parseScanned(text);
    (void)share_link::opensInApp(link);
    (void)share_link::startGroupParam(text);
    (void)share_link::isEmail(text);
    (void)share_link::logoutTargets(Json(text.toStdString()));
    return 0;
}
