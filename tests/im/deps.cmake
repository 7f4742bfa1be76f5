# The suite drives the real stand-in core through the callback bridge, and the local back end.
add_dependencies(im_tests openimsdk fenk_bridge)
target_link_libraries(im_tests PRIVATE fenk_testbackend)
# The app-lock tests check its derivation against OpenSSL's own PBKDF2.
target_link_libraries(im_tests PRIVATE OpenSSL::Crypto)
