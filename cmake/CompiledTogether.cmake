# setup_compiled_together(OUT NAME SOURCE...): sets OUT to the files to compile for the sources of
# program or library NAME: one file that includes them all. The sources of a test program, and
# setup-pack's, include much of the standard library (and GoogleTest), and those headers are then
# read once per program instead of once per file (docs/performance.md). The file names its
# sources by their paths below the project root (not absolute paths, as CMake's own unity builds
# do), so that the compiler cache finds it again from another clone. Files that need compile
# definitions of their own are compiled apart (setup_test_starts_program, setup-pack's version).
# Sources compiled together share one translation unit: names in their anonymous namespaces must
# differ.
function(setup_compiled_together out name)
  list(LENGTH ARGN count)
  if(count LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(includes "")
  foreach(source IN LISTS ARGN)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
    string(APPEND includes "#include \"${relative}\"\n")
  endforeach()
  set(together "${CMAKE_CURRENT_BINARY_DIR}/${name}_together.cpp")
  # Written only when it changes, so that configuring again compiles nothing again.
  file(CONFIGURE OUTPUT "${together}" CONTENT "${includes}" @ONLY)
  set(${out} "${together}" PARENT_SCOPE)
endfunction()

# setup_library_sources(OUT NAME SOURCE...): sets OUT to the files to compile for the installer's
# library NAME. The native builds (plain, sanitizers, fuzzing) compile it as one file, as they do
# setup-pack's library; the Windows builds compile its files apart, since there they make up the
# installer (cmake/LeanInstaller.cmake) and a library's object is linked whole: as one object,
# host brought setup-pack's console streams into Setup.exe (docs/performance.md).
function(setup_library_sources out name)
  if(WIN32)
    set(${out} ${ARGN} PARENT_SCOPE)
  else()
    setup_compiled_together(together ${name} ${ARGN})
    set(${out} ${together} PARENT_SCOPE)
  endif()
endfunction()
