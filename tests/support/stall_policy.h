#pragma once
// A turn of the UI thread's event loop that worked longer than the stall
// threshold fails the test it ran in (tests/support/main.cpp). A suite with a
// stall that cannot be mended (the work is the test's point and has no
// smaller form) names it once, with its reason, at namespace scope in one of
// its files:
//
//   const fenk::test::StallsReportedOnly kKnownStall("a million-letter row's first layout: ...");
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
