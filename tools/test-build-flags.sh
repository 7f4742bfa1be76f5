# The sanitizer build's configuration, sourced by tools/test.sh and by the
# smoke check of tools/run.sh: the same compiler flags in a build folder of the
# same depth (build/<name>) let the compiler cache serve one from the other.
# -g1: line tables and function names, all the sanitizer reports need; full
# debug information adds much compile and link work for nothing they use.
# -DFENK_TEST_CODE_FLAGS=-O0: the suites' and benchmarks' own code skips the
# optimiser (a third less of their compile time); the app under test keeps -O1.
fenk_test_cmake_flags=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DFENK_SANITIZE=ON -DFENK_SHARED_LIBS=ON
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" -DFENK_TEST_CODE_FLAGS=-O0)
