# GoogleTest. Natively, the libraries Debian's libgtest-dev ships, built by the same compiler: the
# native builds then compile only the test files. The Windows builds compile Debian's GoogleTest
# sources with mingw-w64, without optimisation, as the test code is (tests/CMakeLists.txt): its
# speed does not matter, the time to compile it does. The targets are called gtest, gtest_main,
# gmock and gmock_main either way. A test program links gmock only where it uses it (the native
# fault tests), so that the Windows builds never compile it.
if(SETUP_BUILD_TESTS AND NOT TARGET gtest)
  if(CMAKE_CROSSCOMPILING)
    set(SETUP_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    add_subdirectory("${SETUP_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL SYSTEM)
    foreach(target gtest gtest_main gmock gmock_main)
      target_compile_options(${target} PRIVATE -O0)
    endforeach()
  else()
    find_package(GTest 1.11 CONFIG REQUIRED)
    foreach(target gtest gtest_main gmock gmock_main)
      add_library(${target} ALIAS GTest::${target})
    endforeach()
  endif()
endif()

include(GoogleTest)

# setup_add_test(NAME SOURCES ... LIBS ... [SHARDS N]): one test program. In the native builds
# every test case is a CTest test of its own (listed when CTest runs), so that the cases of a long
# program run side by side. Under Wine (the Windows builds run their programs through
# CMAKE_CROSSCOMPILING_EMULATOR), where starting a program costs more than most test cases, the
# program is one CTest test, and a long one is split into N tests (NAME.1 ... NAME.N) by
# GoogleTest's own sharding instead (docs/performance.md).
function(setup_add_test name)
  cmake_parse_arguments(ARG "" "SHARDS" "SOURCES;LIBS" ${ARGN})
  setup_compiled_together(sources ${name} ${ARG_SOURCES})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} setup_test_support gtest_main setup_warnings)
  if(CMAKE_CROSSCOMPILING)
    if(NOT ARG_SHARDS)
      set(ARG_SHARDS 1)
    endif()
    setup_add_shards(${name} ${ARG_SHARDS} ${name})
    foreach(test IN LISTS SETUP_SHARD_TESTS)
      set_tests_properties(${test} PROPERTIES TIMEOUT 300)
      # A program split into shards is a long one: its shards start first, before CTest has
      # times of its own from an earlier run.
      if(ARG_SHARDS GREATER 1)
        set_tests_properties(${test} PROPERTIES COST 1000)
      endif()
      setup_test_needs(${test} wine)
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}." PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# setup_test_needs(TEST NEED...): what a test needs besides its build: `wine` (a Windows program
# run under Wine) or `display` (an X display for its windows). The needs are the test's CTest
# labels, so that a run can tell which tests it cannot run here (scripts/test.sh).
# A test that needs a display runs after a check that one is there; without it CTest reports the
# test as failed, behind the check's message naming what is missing.
function(setup_test_needs test)
  set_property(TEST ${test} APPEND PROPERTY LABELS ${ARGN})
  if("display" IN_LIST ARGN)
    get_property(defined GLOBAL PROPERTY SETUP_DISPLAY_CHECK_DEFINED)
    if(NOT defined)
      set_property(GLOBAL PROPERTY SETUP_DISPLAY_CHECK_DEFINED TRUE)
      set(message "these tests need an X display for their windows, and DISPLAY is not set"
                  " (scripts/test.sh starts Xvfb)")
      string(CONCAT message ${message})
      add_test(NAME needs_display
               COMMAND sh -c "test -n \"$DISPLAY\" || { echo '${message}'; exit 1; }")
      set_tests_properties(needs_display PROPERTIES FIXTURES_SETUP display LABELS display)
    endif()
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED display)
  endif()
endfunction()

# Wine sessions for the suites that start installers. An installer runs alone in its session
# (a second one ends at once), and these suites change the session's registry for a moment, so
# each of their tests takes one whole session: a Wine prefix of its own, with its own wineserver
# and X display (scripts/wine.sh). CTest hands out the sessions as resources
# (`wine_session`, listed in wine-sessions.json, which the test presets name); with more than one
# session the suites are split into shards (GoogleTest's own sharding) that run side by side.
#
# The tests that take no session (the platform layer's, setup-pack's) run in session 0, side by
# side with one another; some of them show windows (the shell's error box, a console). With more
# than one session, session 0 is theirs alone and the suites share out the others, so that a
# suite sees no window but those of the installers it starts.
set(SETUP_WINE_SESSIONS 1 CACHE STRING "Wine sessions, session 0 included")
set(SETUP_FIRST_SUITE_SESSION 0)
if(SETUP_WINE_SESSIONS GREATER 1)
  set(SETUP_FIRST_SUITE_SESSION 1)
endif()
math(EXPR SETUP_SUITE_SESSIONS "${SETUP_WINE_SESSIONS} - ${SETUP_FIRST_SUITE_SESSION}")
if(CMAKE_CROSSCOMPILING)
  set(sessions)
  math(EXPR last "${SETUP_WINE_SESSIONS} - 1")
  foreach(session RANGE ${SETUP_FIRST_SUITE_SESSION} ${last})
    list(APPEND sessions "{ \"id\": \"${session}\", \"slots\": 1 }")
  endforeach()
  list(JOIN sessions ", " sessions)
  file(WRITE ${CMAKE_BINARY_DIR}/wine-sessions.json
       "{ \"version\": { \"major\": 1, \"minor\": 0 },\n"
       "  \"local\": [ { \"wine_session\": [ ${sessions} ] } ] }\n")
endif()

# setup_add_installer_suite(NAME SHARDS N COMMAND ...): a suite that starts installers, as N
# CTest tests (NAME.1 ... NAME.N when N > 1) of one session each, named in SETUP_SHARD_TESTS.
# N is kept to the sessions there are: a shard more than sessions only waits.
function(setup_add_installer_suite name)
  cmake_parse_arguments(ARG "" "SHARDS" "COMMAND" ${ARGN})
  set(shards ${ARG_SHARDS})
  if(shards GREATER SETUP_SUITE_SESSIONS)
    set(shards ${SETUP_SUITE_SESSIONS})
  endif()
  setup_add_shards(${name} ${shards} ${ARG_COMMAND})
  foreach(test IN LISTS SETUP_SHARD_TESTS)
    set_tests_properties(${test} PROPERTIES TIMEOUT 900)
    setup_test_takes_wine_session(${test})
    setup_test_needs(${test} wine display)
  endforeach()
  set(SETUP_SHARD_TESTS ${SETUP_SHARD_TESTS} PARENT_SCOPE)
endfunction()

# setup_test_takes_wine_session(TEST): the Windows test TEST runs in a Wine session of its own,
# which CTest allots (see above): for tests that register an IDE in the session's registry under
# a real version's key, which another test in the same session may register or expect absent.
function(setup_test_takes_wine_session test)
  set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS wine_session:1)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT SETUP_WINE_NEEDS_SESSION=1)
endfunction()

# setup_add_shards(NAME N COMMAND...): the program as N CTest tests (NAME when N is 1, else
# NAME.1 ... NAME.N), each running its share of the cases by GoogleTest's own sharding. Sets
# SETUP_SHARD_TESTS in the caller to the tests' names.
function(setup_add_shards name shards)
  set(tests)
  foreach(shard RANGE 1 ${shards})
    set(test ${name})
    if(shards GREATER 1)
      set(test ${name}.${shard})
    endif()
    math(EXPR index "${shard} - 1")
    add_test(NAME ${test} COMMAND ${ARGN})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    list(APPEND tests ${test})
  endforeach()
  set(SETUP_SHARD_TESTS ${tests} PARENT_SCOPE)
endfunction()

# setup_test_starts_program(TARGET NAME PATH): TARGET calls the function of
# tests/support/NAME_program.cpp (declared in tests/support/built_programs.h), which returns PATH.
# Only that one small file is given the path, which names this build folder.
function(setup_test_starts_program target name path)
  set(source ${PROJECT_SOURCE_DIR}/tests/support/${name}_program.cpp)
  target_sources(${target} PRIVATE ${source})
  set_property(SOURCE ${source} PROPERTY COMPILE_DEFINITIONS "SETUP_TEST_PROGRAM_PATH=\"${path}\"")
endfunction()
