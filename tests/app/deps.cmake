# Start-up and the root view run over the real stand-in core and the local back end.
add_dependencies(app_tests openimsdk fenk_bridge)
target_link_libraries(app_tests PRIVATE fenk_testbackend fenk_app)
