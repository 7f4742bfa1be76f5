# The suite loads the bridge and the stand-in core from the program folder.
add_dependencies(imcore_tests openimsdk fenk_bridge)
target_compile_definitions(imcore_tests PRIVATE
  FENK_IM_CORE_EXPORTS_FILE="${CMAKE_BINARY_DIR}/generated/im_gen/im_core_exports.txt")
