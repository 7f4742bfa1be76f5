# Two real media engines (GStreamer) call each other through the local back end.
target_link_libraries(call_media_tests PRIVATE fenk_testbackend)
fenk_link_media_kit(call_media_tests)
# Group calls through the back end's media relay.
target_link_libraries(call_media_tests PRIVATE fenk_relay)
# The capture's outlets are checked against a GStreamer pipeline of the test's
# own, and the relay connection's and picture feed's headers need GStreamer's:
# its headers and libraries only (the package's -pthread flag would turn
# the shared precompiled header away).
fenk_link_gstreamer(call_media_tests)
