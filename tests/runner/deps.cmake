target_link_libraries(runner_tests PRIVATE fenk_runner)
# The single-instance test starts the real program twice.
add_dependencies(runner_tests Fenk)
