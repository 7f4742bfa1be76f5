# Host tool that turns the IM rows table into the dispatcher, the rows as data
# and the list of C functions the core library must export. Its output lives
# in the build folder only and is never edited by hand.
add_executable(gen_dispatcher ${CMAKE_CURRENT_LIST_DIR}/gen_dispatcher.cpp)

set(FENK_IM_ROWS ${CMAKE_CURRENT_LIST_DIR}/im_rows.txt)
set(FENK_IM_GEN_DIR ${CMAKE_BINARY_DIR}/generated)
set(FENK_IM_GEN_OUTPUTS
    ${FENK_IM_GEN_DIR}/im_gen/dispatch_generated.cpp
    ${FENK_IM_GEN_DIR}/im_gen/im_core_functions.h
    ${FENK_IM_GEN_DIR}/im_gen/im_rows_table.h
    ${FENK_IM_GEN_DIR}/im_gen/im_core_exports.txt)
add_custom_command(
  OUTPUT ${FENK_IM_GEN_OUTPUTS}
  COMMAND gen_dispatcher ${FENK_IM_ROWS} ${FENK_IM_GEN_DIR}/im_gen
  DEPENDS gen_dispatcher ${FENK_IM_ROWS}
  COMMENT "Generating the IM dispatcher from its rows table"
  VERBATIM)
set_source_files_properties(${FENK_IM_GEN_OUTPUTS} PROPERTIES GENERATED TRUE SKIP_AUTOMOC ON
                            SKIP_AUTOUIC ON)
# Other folders (the stand-in core and its tests) depend on this target to see
# im_gen/im_core_functions.h and im_gen/im_core_exports.txt.
add_custom_target(fenk_im_gen DEPENDS ${FENK_IM_GEN_OUTPUTS})
set(FENK_IM_EXPORTS_FILE ${FENK_IM_GEN_DIR}/im_gen/im_core_exports.txt)
