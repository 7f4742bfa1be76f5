#include "runner/font_warm_up.h"

namespace fenk::runner {

// DirectWrite's system font collection has no start-up reading to move aside.
struct FontWarmUp::Worker {};

FontWarmUp::FontWarmUp() = default;

FontWarmUp::~FontWarmUp() = default;

void FontWarmUp::applicationReady(const QStringList&) {}

void FontWarmUp::wait() {}

}  // namespace fenk::runner
