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

# Unity batches (cmake/FenkUnity.cmake, shared with the fuzz build).
include(${CMAKE_CURRENT_LIST_DIR}/FenkUnity.cmake)
# moc without the compiler's include folders (cmake/FenkMoc.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/FenkMoc.cmake)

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
  # The common template code the shared header declares extern (the JSON
  # type's, the usual Qt containers', cmake/instances): every target that
  # uses the header links it. Its files are not batched, so they compile side
  # by side.
  file(GLOB instance_sources ${CMAKE_SOURCE_DIR}/cmake/instances/*.cpp)
  add_library(fenk_instances ${FENK_LIB_KIND} ${instance_sources})
  target_link_libraries(fenk_instances PUBLIC Qt6::Core nlohmann_json::nlohmann_json)
  target_include_directories(fenk_instances PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(fenk_instances PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF
                                                  FENK_UNITY_BATCH_SIZE 1)
endfunction()

function(fenk_use_pch target)
  target_precompile_headers(${target} REUSE_FROM fenk_pch)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE fenk_instances)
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
  target_link_libraries(${target} PRIVATE fenk_instances)
  # Test code keeps no QObject in a header, so the file AUTOMOC compiles for
  # its headers is empty; loading the large shared header for it alone took
  # seconds per suite.
  get_target_property(bin_dir ${target} BINARY_DIR)
  set_source_files_properties(${bin_dir}/${target}_autogen/mocs_compilation.cpp
                              TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
