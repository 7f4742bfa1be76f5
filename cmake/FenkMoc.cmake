# moc for AUTOMOC without the compiler's own include folders.
#
# AUTOMOC hands moc the compiler's built-in include folders (the C++ standard
# library, /usr/include) after the target's own. moc follows every #include it
# can find, so each call read the whole standard library and every package
# header under /usr/include: about 500 files per header, 2 s of CPU each, for
# the few hundred headers of the widget library. moc needs none of them: it
# reads only the declarations of the classes it is given, and Qt's and the
# project's folders stay on its path, so the generated code is the same (an
# include moc cannot find is skipped). CMake always adds these folders, so a
# small wrapper drops them before running the real moc.
#
# fenk_moc_all(<dir>) gives every target of <dir> and its subfolders that runs
# AUTOMOC the wrapper; call it once all targets exist.

function(_fenk_moc_wrapper out)
  set(wrapper ${CMAKE_BINARY_DIR}/fenk_moc)
  get_property(done GLOBAL PROPERTY FENK_MOC_WRAPPER)
  if(NOT done)
    set(patterns)
    foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
      list(APPEND patterns "\"-I${dir}\"")
    endforeach()
    list(JOIN patterns "|" patterns)
    set(content "#!/bin/sh\n# Written by cmake/FenkMoc.cmake: moc without the compiler's include folders.\n")
    string(APPEND content "for a do\n  shift\n  case $a in\n")
    if(patterns)
      string(APPEND content "    ${patterns}) ;;\n")
    endif()
    string(APPEND content "    *) set -- \"$@\" \"$a\" ;;\n  esac\ndone\n")
    string(APPEND content "exec \"$<TARGET_FILE:Qt6::moc>\" \"$@\"\n")
    file(GENERATE OUTPUT ${wrapper} CONTENT "${content}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    set_property(GLOBAL PROPERTY FENK_MOC_WRAPPER ON)
  endif()
  set(${out} ${wrapper} PARENT_SCOPE)
endfunction()

function(fenk_moc_all dir)
  # A POSIX shell runs the wrapper; elsewhere moc keeps CMake's arguments.
  if(NOT CMAKE_HOST_UNIX OR NOT TARGET Qt6::moc)
    return()
  endif()
  _fenk_moc_wrapper(wrapper)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(exe ${target} AUTOMOC_EXECUTABLE)
    if(automoc AND NOT exe)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    fenk_moc_all(${sub})
  endforeach()
endfunction()
