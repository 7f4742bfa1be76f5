/*
 * Shares one pointer between the constructor and the getter; the last object constructed wins, and
 * the text itself is not copied.
 */
#include "support/stall_policy.h"

namespace fenk::test {
namespace {

const char*& named() {
    static const char* stall = nullptr;
    return stall;
}

}  // namespace

StallsReportedOnly::StallsReportedOnly(const char* knownStall) {
    named() = knownStall;
}

const char* knownStall() {
    return named();
}

}  // namespace fenk::test
