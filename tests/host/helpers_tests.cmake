# The platform layer: strings and the code pages of stored texts, temporary folder and DeleteTree;
# the file layer; processes. The same sources run natively and under Wine; what the system really
# carries is read back through tests/support/platform_support_*.cpp rather than through the layer
# under test. The tests of each platform's half of the layer are in win32/ and posix/.

# The child that the process tests start and hold at a gate.
add_executable(host_test_child
  ${CMAKE_CURRENT_LIST_DIR}/test_child.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${SETUP_PLATFORM}/test_child_${SETUP_PLATFORM}.cpp)
target_include_directories(host_test_child PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(host_test_child PRIVATE setup_warnings)
# A window-subsystem program on Windows: a console one gets a console host of its own under Wine,
# which outlives it for a moment while still holding the current folder, so the test could not
# remove its folder right after the child ended.
set_target_properties(host_test_child PROPERTIES WIN32_EXECUTABLE ON)

setup_add_test(host_helpers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers_test.cpp ${CMAKE_CURRENT_LIST_DIR}/stored_text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/windows1252_test.cpp)
set(platform_tests)
if(NOT WIN32)
  set(platform_tests ${CMAKE_CURRENT_LIST_DIR}/posix/mapped_file_cut_test_posix.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/posix/native_spelling_test_posix.cpp)
endif()
setup_add_test(host_files_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp ${CMAKE_CURRENT_LIST_DIR}/mapped_file_test.cpp
          ${platform_tests})
setup_add_test(host_process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/process_test.cpp)
add_dependencies(host_process_test host_test_child)
target_compile_definitions(host_process_test PRIVATE
  HOST_TEST_CHILD_FILE_NAME="$<TARGET_FILE_NAME:host_test_child>")
if(CMAKE_CROSSCOMPILING)
  # Under Wine a program that cannot be started gets the shell's error box, which needs a display.
  setup_test_needs(host_process_test display)
endif()
# An elevated job's folder below the temporary folder (Windows only: POSIX has no elevation).
if(WIN32)
  setup_add_test(host_elevation_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32/elevation_test_win32.cpp)
endif()
