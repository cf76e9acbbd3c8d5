# Helpers shared by the test folders beside each module.

# ./play configures without the test libraries (it builds only the game's
# targets); ./test installs them and configures again, which finds them.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  message(STATUS "GoogleTest not found: the test programs cannot be built until it is installed (./test does)")
  foreach(part gtest gtest_main gmock)
    add_library(GTest::${part} INTERFACE IMPORTED)
  endforeach()
endif()
include(GoogleTest)

# engine_add_gtest(NAME source...) builds one GoogleTest program linked to the
# engine library and registers each of its test cases with CTest.
function(engine_add_gtest name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE engine GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/engine/testing)
  target_compile_definitions(${name} PRIVATE
    ENGINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ENGINE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT_MODIFICATION "XDG_DATA_HOME=set:${CMAKE_BINARY_DIR}/test-home")
endfunction()

# Script tests run inside the real host: the game folder below holds a start
# module that runs pytest over the given folders, with the build's script
# package (python/engine) beside it.
set(ENGINE_SCRIPT_HOST_DIR ${CMAKE_BINARY_DIR}/script-host)
file(MAKE_DIRECTORY ${ENGINE_SCRIPT_HOST_DIR}/python)
foreach(package tolbek4 adventure)
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/engine/testing/script_host/python/${package}
    ${ENGINE_SCRIPT_HOST_DIR}/python/${package} SYMBOLIC)
endforeach()
file(CREATE_LINK ${CMAKE_BINARY_DIR}/python/engine ${ENGINE_SCRIPT_HOST_DIR}/python/engine SYMBOLIC)

# engine_add_host_test(NAME GAME_DIR dir EXPECT line [ENVIRONMENT var=value...])
# Starts build/bin/game on a game folder; the test passes when the host ends
# normally and printed the expected line (a grep pattern matching the whole
# line).
function(engine_add_host_test name)
  cmake_parse_arguments(HOST_TEST "" "GAME_DIR;EXPECT" "ENVIRONMENT" ${ARGN})
  set(environment "XDG_DATA_HOME=set:${CMAKE_BINARY_DIR}/test-home")
  foreach(assignment ${HOST_TEST_ENVIRONMENT})
    string(REPLACE "=" "=set:" assignment "${assignment}")
    list(APPEND environment "${assignment}")
  endforeach()
  add_test(NAME ${name}
    COMMAND sh -c "\"$0\" --game-dir \"$1\" > \"$2\" 2>&1; status=$?; cat \"$2\"; [ $status -eq 0 ] && grep -q \"^$3$\" \"$2\""
      $<TARGET_FILE:game> ${HOST_TEST_GAME_DIR} ${CMAKE_CURRENT_BINARY_DIR}/${name}.log ${HOST_TEST_EXPECT})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${environment}")
endfunction()

# engine_add_script_tests(NAME folder...) registers one CTest test that
# starts build/bin/game on the script-test game and runs pytest over the
# folders' test_*.py files.
function(engine_add_script_tests name)
  set(folders)
  foreach(folder ${ARGN})
    get_filename_component(folder ${folder} ABSOLUTE)
    list(APPEND folders ${folder})
  endforeach()
  string(REPLACE ";" ":" folders "${folders}")
  # A window, if a test makes one, is drawn off screen.
  engine_add_host_test(${name} GAME_DIR ${ENGINE_SCRIPT_HOST_DIR} EXPECT "script tests passed"
    ENVIRONMENT "ENGINE_SCRIPT_TESTS=${folders}" "SDL_VIDEODRIVER=offscreen")
endfunction()
