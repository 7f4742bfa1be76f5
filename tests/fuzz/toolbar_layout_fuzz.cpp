// Toolbar layouts read back from the server or the stored preferences: any
// text gives a layout or none, and a layout survives its own JSON form.
#include "ui/composer/toolbar_layout.h"

#include <cstdint>
#include <cstdlib>

using namespace fenk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto layout = ui::desktop_toolbar::decodeToolbar(text);
    if (!layout) return 0;
    const auto again = ui::desktop_toolbar::decodeToolbar(layout->toJsonText());
    if (!again || again->bar != layout->bar || again->more != layout->more) std::abort();
    return 0;
}
