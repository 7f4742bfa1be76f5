# Group calls against the local back end in this process (its clock driven by the test).
target_link_libraries(gcalls_tests PRIVATE fenk_testbackend)
