# The feed's services against the local back end and the app's own wiring;
# real playback starts the fenk-backend program with its generated media.
target_link_libraries(feed_tests PRIVATE fenk_testbackend fenk_app)
add_dependencies(feed_tests fenk-backend)
# The real playback checks ask whether the system lists a sound output.
target_link_libraries(feed_tests PRIVATE Qt6::Multimedia)
