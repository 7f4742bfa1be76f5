# The suite runs the fenk-backend program itself.
add_dependencies(backend_program_tests fenk-backend)
target_link_libraries(backend_program_tests PRIVATE Qt6::WebSockets)
# Pure route helpers are tested in process as well.
target_link_libraries(backend_program_tests PRIVATE fenk_backend)
