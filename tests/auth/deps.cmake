# The screens sign in through a real Im over the stand-in core, against the local back end.
add_dependencies(auth_tests openimsdk fenk_bridge)
target_link_libraries(auth_tests PRIVATE fenk_testbackend)
