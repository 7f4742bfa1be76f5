target_link_libraries(runner_tests PRIVATE fenk_runner)
# The single-instance test starts the real program twice.
add_dependencies(runner_tests Fenk)
# The X11 tests own the display's clipboard: one entry of this suite at a time.
set(FENK_SUITE_LOCK x-display-clipboard)
# The leak check at exit with a loaded module's thread-local data.
add_library(fenk_tls_probe MODULE ${CMAKE_CURRENT_SOURCE_DIR}/runner/modules/tls_probe.cpp)
add_dependencies(runner_tests fenk_tls_probe)
