# Unity builds: each target compiles its sources in batches of a few files, so
# the heavy shared headers (Qt, QCoro, nlohmann-json) and their template code are
# compiled once per batch instead of once per file. A batch is small enough that
# a compiler error still points at one short list of files.
#
# The batch files are written here rather than by CMake's UNITY_BUILD: CMake
# includes each source by its absolute path, which would put the checkout's
# folder into every cached compile and end compiler-cache sharing between
# checkouts. Ours include "src/api/x.cpp" through the source root on the include
# path, which the compiler cache rewrites relative to the build folder.
#
# RULE for new files: a batch is one translation unit, so file-local names
# (anonymous namespaces, static functions, file-scope using-declarations and
# macros) must not clash with those of the other files of the same target.
# Rename a clashing helper or give it a namespace named after its file. Only
# where that is not possible, keep the file out of the batches: list it (path
# relative to the source root) in FENK_UNITY_SKIP below, or set its
# SKIP_UNITY_BUILD_INCLUSION property in the folder that defines its target; it
# is then compiled on its own. -DFENK_UNITY=OFF compiles every file on its own.
option(FENK_UNITY "Compile each target's sources in unity batches" ON)
# The folder the batches include their sources from (it must be on the
# include path): the project's root, also for a build of a sub-project such as
# tests/fuzz, which sets it before including this file.
if(NOT FENK_UNITY_ROOT)
  set(FENK_UNITY_ROOT ${CMAKE_SOURCE_DIR})
endif()
set(FENK_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")
# A target may set its own batch size (property FENK_UNITY_BATCH_SIZE): the
# test suites' files share more of their headers and template code per batch
# and are compiled without the optimiser, so a larger batch costs no more to
# rebuild than an application batch.
set(FENK_UNITY_SKIP
  # simdjson's large header, with the library's own settings, in one file only
  src/feed/story_feed_text.cpp
  src/services/i18n_pack_text.cpp
)

function(_fenk_unity_write target lang index files)
  get_target_property(bin_dir ${target} BINARY_DIR)
  set(ext cpp)
  if(lang STREQUAL "C")
    set(ext c)
  endif()
  set(unity ${bin_dir}/unity/${target}_${index}.${ext})
  set(content "// Unity batch of ${target}, written by cmake/FenkCommon.cmake.\n")
  if(lang STREQUAL "CXX" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC gives -Wsubobject-linkage only outside the main source file, since a
    # type with a file-local member is harmless in a .cpp that nothing else
    # includes; each source of a batch is such a file, but no longer the main
    # one, so every coroutine holding a lambda would warn. FENK_UNITY=OFF
    # builds still check headers for it. (Clang has no such warning and would
    # warn about the unknown name instead.)
    string(APPEND content "#pragma GCC diagnostic ignored \"-Wsubobject-linkage\"\n")
  endif()
  foreach(src IN LISTS files)
    file(RELATIVE_PATH rel ${FENK_UNITY_ROOT} ${src})
    string(APPEND content "#include \"${rel}\"\n")
  endforeach()
  # Written only when the list changes, so a reconfigure rebuilds nothing.
  file(CONFIGURE OUTPUT ${unity} CONTENT "${content}" @ONLY)
  set_source_files_properties(${files} TARGET_DIRECTORY ${target}
                              PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${unity})
endfunction()

# Puts a target's own sources (not generated ones) into unity batches.
function(fenk_unity target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(batch_size ${target} FENK_UNITY_BATCH_SIZE)
  if(NOT batch_size)
    set(batch_size ${FENK_UNITY_BATCH_SIZE})
  endif()
  get_target_property(src_dir ${target} SOURCE_DIR)
  foreach(lang IN ITEMS CXX C)
    set(batch)
    set(index 0)
    foreach(src IN LISTS sources)
      if(lang STREQUAL "CXX" AND NOT src MATCHES "\\.cpp$")
        continue()
      elseif(lang STREQUAL "C" AND NOT src MATCHES "\\.c$")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${src})
        set(src ${src_dir}/${src})
      endif()
      cmake_path(IS_PREFIX FENK_UNITY_ROOT ${src} NORMALIZE in_tree)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${src} NORMALIZE in_build)
      get_source_file_property(skip ${src} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      file(RELATIVE_PATH rel ${FENK_UNITY_ROOT} ${src})
      if(NOT in_tree OR in_build OR skip OR rel IN_LIST FENK_UNITY_SKIP)
        continue()
      endif()
      list(APPEND batch ${src})
      list(LENGTH batch n)
      if(n EQUAL batch_size)
        _fenk_unity_write(${target} ${lang} ${lang}${index} "${batch}")
        set(batch)
        math(EXPR index "${index} + 1")
      endif()
    endforeach()
    # The rest, even a lone file, gets a batch of its own: a source batched by
    # another target of the same folder is marked header-only for that whole
    # folder, so compiled as it is it would silently drop out of this target.
    list(LENGTH batch n)
    if(n GREATER 0)
      _fenk_unity_write(${target} ${lang} ${lang}${index} "${batch}")
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${FENK_UNITY_ROOT})
endfunction()
