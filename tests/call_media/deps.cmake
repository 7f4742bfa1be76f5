# Two real media engines (GStreamer) call each other through the local back end.
target_link_libraries(call_media_tests PRIVATE fenk_testbackend)
fenk_link_media_kit(call_media_tests)
# Group calls through the back end's media relay.
target_link_libraries(call_media_tests PRIVATE fenk_relay)
