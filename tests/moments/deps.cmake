# The screens run over the real IM session (stand-in core, callback bridge) and a local back end.
add_dependencies(moments_tests openimsdk fenk_bridge)
target_link_libraries(moments_tests PRIVATE fenk_testbackend fenk_app)
