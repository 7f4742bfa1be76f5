# The suite runs the fenk-backend program itself.
add_dependencies(backend_program_tests fenk-backend)
target_link_libraries(backend_program_tests PRIVATE Qt6::WebSockets)
