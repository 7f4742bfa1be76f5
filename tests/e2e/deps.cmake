# Two stand-in cores (private copies of the library) and the local back end, in one process.
target_link_libraries(e2e_tests PRIVATE fenk_testbackend)
add_dependencies(e2e_tests openimsdk fenk-backend)
target_include_directories(e2e_tests PRIVATE ${CMAKE_BINARY_DIR}/generated)
