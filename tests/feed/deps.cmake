# The feed's services against the local back end and the app's own wiring;
# real playback starts the fenk-backend program with its generated media.
target_link_libraries(feed_tests PRIVATE fenk_testbackend fenk_app)
add_dependencies(feed_tests fenk-backend)
# The real playback checks ask whether the system lists a sound output.
target_link_libraries(feed_tests PRIVATE Qt6::Multimedia)
# The music player's recovery from a wedged sound sink is checked against a
# GStreamer sink of the tests' own: GStreamer's headers and libraries only
# (the package's -pthread flag would turn the shared precompiled header away).
fenk_link_gstreamer(feed_tests)
