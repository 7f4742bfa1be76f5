# The sanitizer build's configuration, sourced by tools/test.sh and by the
# smoke check of tools/run.sh: the same compiler flags in a build folder of the
# same depth (build/<name>) let the compiler cache serve one from the other.
# -g1: line tables and function names, all the sanitizer reports need; full
# debug information adds much compile and link work for nothing they use.
# -Og for the app under test: the optimiser's cheaper passes only, a fifth less
# compile time than -O1 per batch with both sanitizers, at much the same speed.
# -DFENK_TEST_CODE_FLAGS=-O0: the suites' and benchmarks' own code skips the
# optimiser (a third less of their compile time).
fenk_test_cmake_flags=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DFENK_SANITIZE=ON -DFENK_SHARED_LIBS=ON
  "-DCMAKE_CXX_FLAGS_DEBUG=-Og -g1" "-DCMAKE_C_FLAGS_DEBUG=-Og -g1" -DFENK_TEST_CODE_FLAGS=-O0)
