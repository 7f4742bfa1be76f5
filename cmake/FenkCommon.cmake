# Shared settings for every target: warnings, sanitizers, ccache, linker,
# unity batches and the one precompiled header.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Precompiled headers are safe to cache only with these sloppiness settings.
  # Paths inside the checkout are hashed relative to it, so a clone in another
  # folder (CI, a second work tree) reuses the same cache entries.
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
      ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

add_compile_options(-Wall -Wextra)
if(FENK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fastest linker Debian offers that is installed: mold, else lld. Linking
# the sanitized test programs with their debug information is where the
# default linker spends most of a rebuild.
set(FENK_LINKER "" CACHE STRING "Linker for -fuse-ld= (empty: mold, else lld, else the default)")
if(NOT FENK_LINKER)
  include(CheckLinkerFlag)
  foreach(ld IN ITEMS mold lld)
    check_linker_flag(CXX -fuse-ld=${ld} FENK_HAVE_LD_${ld})
    if(FENK_HAVE_LD_${ld})
      set(FENK_LINKER ${ld})
      break()
    endif()
  endforeach()
endif()
if(FENK_LINKER)
  add_link_options(-fuse-ld=${FENK_LINKER})
endif()
if(UNIX AND NOT APPLE)
  # A library becomes a dependency only when the binary calls into it: one
  # linked for another target's sake, or left over after its code moved into a
  # library opened on first use, is then not loaded at every start.
  add_link_options(LINKER:--as-needed)
endif()
if(UNIX AND NOT APPLE AND FENK_LINKER MATCHES "^(mold|lld)$")
  # The compiler's .text.startup/.text.unlikely/.text.hot code stays in sections
  # of its own, as GNU ld's default script already does (it warns at the flag):
  # a library's static initialisers then share a few pages instead of each
  # touching a page of its own across the whole code before main
  # (libfenk_app: ~38 faults -> 7).
  add_link_options(LINKER:-z,keep-text-section-prefix)
endif()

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
  if(lang STREQUAL "CXX")
    # GCC gives -Wsubobject-linkage only outside the main source file, since a
    # type with a file-local member is harmless in a .cpp that nothing else
    # includes; each source of a batch is such a file, but no longer the main
    # one, so every coroutine holding a lambda would warn. FENK_UNITY=OFF
    # builds still check headers for it.
    string(APPEND content "#pragma GCC diagnostic ignored \"-Wsubobject-linkage\"\n")
  endif()
  foreach(src IN LISTS files)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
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
      cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${src} NORMALIZE in_tree)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${src} NORMALIZE in_build)
      get_source_file_property(skip ${src} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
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
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# The targets of a folder that compile sources, the shared headers' own
# targets left out.
function(_fenk_compiled_targets dir out)
  set(result)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       AND NOT target MATCHES "^fenk_pch(_test)?$")
      list(APPEND result ${target})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Every compiled target of the project gets its batches; called at the end of
# the top-level CMakeLists.txt, so targets added anywhere are covered.
function(fenk_unity_all dir)
  _fenk_compiled_targets(${dir} targets)
  foreach(target IN LISTS targets)
    fenk_unity(${target})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    fenk_unity_all(${sub})
  endforeach()
endfunction()

# Sources of a folder, recursively, so adding a file needs no CMake edit.
function(fenk_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${dir}/*.cpp ${dir}/*.c ${dir}/*.h)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# One precompiled header, compiled once and reused by every C++ target that
# uses Qt and nlohmann-json (a header per target would compile it again for
# each). Called once the packages are found.
function(_fenk_make_pch name)
  add_library(${name} STATIC ${CMAKE_SOURCE_DIR}/cmake/fenk_pch.cpp)
  target_link_libraries(${name} PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
  # Named from the source root, not by absolute path: the header is then the
  # same text in every checkout and the compiler cache can share it.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_precompile_headers(${name} PRIVATE [["cmake/fenk_pch.h"]])
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF UNITY_BUILD OFF)
endfunction()

function(fenk_add_shared_pch)
  _fenk_make_pch(fenk_pch)
endfunction()

function(fenk_use_pch target)
  target_precompile_headers(${target} REUSE_FROM fenk_pch)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# Test and benchmark code may be compiled with flags of its own (the sanitizer
# build passes -O0): the code under test keeps its optimisation, while the
# suites' own large test bodies, which run once each, skip the optimiser that
# took most of their compile time. A precompiled header is valid only for the
# flags it was made with, so such code shares a second one.
set(FENK_TEST_CODE_FLAGS "" CACHE STRING "Extra compile flags for test and benchmark code (e.g. -O0)")

function(fenk_test_code target)
  if(NOT FENK_TEST_CODE_FLAGS)
    return()
  endif()
  separate_arguments(flags UNIX_COMMAND "${FENK_TEST_CODE_FLAGS}")
  target_compile_options(${target} PRIVATE ${flags})
endfunction()

# Every compiled target of a folder of test or benchmark code; called at the
# end of that folder's CMakeLists.txt.
function(fenk_test_code_all dir)
  _fenk_compiled_targets(${dir} targets)
  foreach(target IN LISTS targets)
    fenk_test_code(${target})
  endforeach()
endfunction()

function(fenk_use_test_pch target)
  if(NOT FENK_TEST_CODE_FLAGS)
    fenk_use_pch(${target})
    return()
  endif()
  if(NOT TARGET fenk_pch_test)
    _fenk_make_pch(fenk_pch_test)
    fenk_test_code(fenk_pch_test)
  endif()
  target_precompile_headers(${target} REUSE_FROM fenk_pch_test)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
