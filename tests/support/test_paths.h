#pragma once
#include <QString>

// Folders of this checkout and its build the tests read files from. They live
// in one generated file instead of compile definitions on every test source:
// absolute paths on each command line would make every compile unique to its
// checkout and keep the compiler cache from sharing them.
namespace test_paths {
QString sourceDir();     // the checkout's root
QString testData();      // tests/data
QString imCoreExports(); // the export list generated for the stand-in IM core
QString cmakeCommand();  // the cmake that configured this build (runs its build scripts)
}  // namespace test_paths
