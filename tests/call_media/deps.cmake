# Two real media engines (GStreamer) call each other through the local back end.
target_link_libraries(call_media_tests PRIVATE fenk_testbackend)
fenk_link_media_kit(call_media_tests)
# Group calls through the back end's media relay.
target_link_libraries(call_media_tests PRIVATE fenk_relay)
# The relay connection's and the picture feed's own headers need GStreamer's
# (its folders only: its -pthread would keep the shared precompiled header out).
get_target_property(fenk_gst_dirs PkgConfig::GST_RTC INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(call_media_tests SYSTEM PRIVATE ${fenk_gst_dirs})
