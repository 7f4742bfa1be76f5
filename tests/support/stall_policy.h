#pragma once
// A turn of the UI thread's event loop that worked longer than the stall
// threshold fails the test it ran in (tests/support/main.cpp). A suite with a
// stall not mended yet names it once, at namespace scope in one of its files:
//
//   const fenk::test::StallsReportedOnly kKnownStall("the emoji grid's first paint");
//
// and its stalls are printed on the test's output instead.
namespace fenk::test {

class StallsReportedOnly {
public:
    explicit StallsReportedOnly(const char* knownStall);
};

// The stall the suite named, null when it named none.
const char* knownStall();

}  // namespace fenk::test
