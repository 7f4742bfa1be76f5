# The feed's services against the local back end and the app's own wiring.
target_link_libraries(feed_tests PRIVATE fenk_testbackend fenk_app)
