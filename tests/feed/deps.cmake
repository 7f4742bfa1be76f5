# The feed's services against the local back end and the app's own wiring;
# real playback starts the fenk-backend program with its generated media.
target_link_libraries(feed_tests PRIVATE fenk_testbackend fenk_app)
add_dependencies(feed_tests fenk-backend)
