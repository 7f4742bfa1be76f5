# Calls against the local back end in this process (its clock driven by the test).
target_link_libraries(calls_tests PRIVATE fenk_testbackend)
