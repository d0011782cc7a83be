# Programs that run on the build machine, during the build or in its tests: a cross build
# compiles them with the build machine's own compiler, a native build makes them ordinary targets.
#
#   setup_build_machine_program(TARGET PATH_VARIABLE SOURCES...)
#
# makes TARGET, built with everything else, and sets PATH_VARIABLE to the program's path, for a
# command or a test to run it.
# Its sources are compiled as one file (setup_compiled_together), as the tool's library is.
function(setup_build_machine_program target path_variable)
  setup_compiled_together(sources ${target} ${ARGN})
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE setup_warnings)
    set(${path_variable} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  find_program(SETUP_HOST_CXX NAMES g++ c++ REQUIRED)
  set(launcher)
  if(SETUP_CCACHE)
    set(launcher ${SETUP_CCACHE})
  endif()
  set(folder ${CMAKE_BINARY_DIR}/host/${target}.dir)
  set(program ${CMAKE_BINARY_DIR}/host/${target})
  # A compilation per file (one, when the sources are compiled together), so that a compiler
  # cache can keep each (it keeps no command that compiles and links at once), then the link. The
  # compiler lists the headers each file includes, so that a changed header compiles it again.
  set(objects)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME)
    set(object ${folder}/${name}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${launcher} ${SETUP_HOST_CXX} -std=c++17 -O2 -Wall -Wextra -Werror
              -I${PROJECT_SOURCE_DIR} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${SETUP_HOST_CXX} ${objects} -o ${program}
    DEPENDS ${objects}
    COMMENT "Building ${target} for the build machine"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${program})
  set(${path_variable} ${program} PARENT_SCOPE)
endfunction()
