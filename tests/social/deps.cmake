# The stores run over the real IM session: the stand-in core through the callback bridge, and the local back end.
add_dependencies(social_tests openimsdk fenk_bridge)
target_link_libraries(social_tests PRIVATE fenk_testbackend fenk_app)
