# The suite runs the fenk-backend program itself.
add_dependencies(backend_program_tests fenk-backend)
