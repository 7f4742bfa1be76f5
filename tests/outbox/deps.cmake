# The suite drives the real stand-in core through the callback bridge, and the local back end.
add_dependencies(outbox_tests openimsdk fenk_bridge)
target_link_libraries(outbox_tests PRIVATE fenk_testbackend)
# Its own profile: the IM suite signs the same users in with the core's store
# in the profile, and ctest runs the suites side by side.
set_tests_properties(outbox PROPERTIES ENVIRONMENT_MODIFICATION
  "FENK_PROFILE_DIR=set:${CMAKE_BINARY_DIR}/test-profile-outbox")
