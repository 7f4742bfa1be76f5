# The live notes run against the local back end in process.
target_link_libraries(notes_tests PRIVATE fenk_testbackend)
