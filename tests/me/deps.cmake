# The account pages sign in through a real Im over the stand-in core, against the local back end.
add_dependencies(me_tests openimsdk fenk_bridge)
target_link_libraries(me_tests PRIVATE fenk_testbackend)
