# The chat screen over the real stand-in core (through the callback bridge),
# the outgoing queue and the local back end, with real widgets offscreen.
add_dependencies(chat_tests openimsdk fenk_bridge)
target_link_libraries(chat_tests PRIVATE fenk_testbackend)
fenk_link_media_kit(chat_tests)
# The camera test asks Qt Multimedia whether this machine has a camera.
target_link_libraries(chat_tests PRIVATE Qt6::Multimedia)
# The app's wiring of the chat's hooks, as the running app sets them.
target_link_libraries(chat_tests PRIVATE fenk_app)
