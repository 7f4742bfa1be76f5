# The suite drives the real stand-in core through the callback bridge, and the local back end.
add_dependencies(outbox_tests openimsdk fenk_bridge)
target_link_libraries(outbox_tests PRIVATE fenk_testbackend)
