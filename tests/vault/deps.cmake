# The vault screen runs against the local back end in process.
target_link_libraries(vault_tests PRIVATE fenk_testbackend)
