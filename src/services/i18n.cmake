# Language packs are kept as per-area fragments (assets/i18n/<lang>/<area>.json)
# so areas can add keys independently. At build time each language's fragments
# are merged into one pack: Simplified Chinese is compiled into fenk_core as a
# resource, the others are shipped as assets under <build>/bin/data/assets/i18n.
set(FENK_I18N_DIR ${CMAKE_SOURCE_DIR}/assets/i18n)
set(FENK_I18N_MERGE ${CMAKE_CURRENT_LIST_DIR}/i18n_merge.cmake)
set(FENK_I18N_GEN ${CMAKE_BINARY_DIR}/generated/i18n)
set(FENK_I18N_ASSETS ${CMAKE_BINARY_DIR}/bin/data/assets/i18n)

function(fenk_i18n_pack lang output)
  file(GLOB fragments CONFIGURE_DEPENDS ${FENK_I18N_DIR}/${lang}/*.json)
  list(SORT fragments)
  string(REPLACE ";" "|" joined "${fragments}")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} "-DINPUTS=${joined}" -DOUTPUT=${output} -P ${FENK_I18N_MERGE}
    DEPENDS ${fragments} ${FENK_I18N_MERGE}
    COMMENT "Merging the ${lang} language pack" VERBATIM)
endfunction()

fenk_i18n_pack(zh-CN ${FENK_I18N_GEN}/zh-CN.json)
qt_add_resources(fenk_core fenk_i18n_builtin PREFIX "/i18n" BASE ${FENK_I18N_GEN}
  FILES ${FENK_I18N_GEN}/zh-CN.json)

set(asset_packs)
file(GLOB lang_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${FENK_I18N_DIR}/*)
foreach(dir IN LISTS lang_dirs)
  get_filename_component(lang ${dir} NAME)
  if(IS_DIRECTORY ${dir} AND NOT lang STREQUAL "zh-CN")
    fenk_i18n_pack(${lang} ${FENK_I18N_ASSETS}/${lang}.json)
    list(APPEND asset_packs ${FENK_I18N_ASSETS}/${lang}.json)
  endif()
endforeach()
add_custom_target(fenk_i18n_assets ALL DEPENDS ${asset_packs})
add_dependencies(fenk_core fenk_i18n_assets)
