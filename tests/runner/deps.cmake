target_link_libraries(runner_tests PRIVATE fenk_runner)
# The single-instance test starts the real program twice.
add_dependencies(runner_tests Fenk)
# The X11 tests own the display's clipboard: one entry of this suite at a time.
set(FENK_SUITE_LOCK x-display-clipboard)
