# Helpers shared by the test folders beside each module.

find_package(GTest REQUIRED)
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
