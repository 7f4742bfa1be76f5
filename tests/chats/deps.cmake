# The chats and contacts screens over a real Im (stand-in core), against the local back end.
add_dependencies(chats_tests openimsdk fenk_bridge)
target_link_libraries(chats_tests PRIVATE fenk_testbackend fenk_app)
