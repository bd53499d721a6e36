# Headers that nearly every test includes, parsed once for all test binaries.
add_library(quarn_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_test.cpp)
target_link_libraries(quarn_test_pch PRIVATE GTest::gmock GTest::gtest quarn_fmt
                                             nlohmann_json::nlohmann_json)
target_precompile_headers(quarn_test_pch PRIVATE <gmock/gmock.h> <gtest/gtest.h>
                          <nlohmann/json.hpp> <fmt/format.h> <map> <string> <vector>)

# quarn_add_test(NAME name SOURCES a.cpp ... LIBS lib ...)
# One GoogleTest binary; each test case becomes a CTest test.
function(quarn_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # quarn_fmt: the shared precompiled header is built with its definitions.
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main quarn_fmt)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  # The version the program must report, from the one place that sets it.
  target_compile_definitions(${T_NAME} PRIVATE QUARN_PROJECT_VERSION="${PROJECT_VERSION}")
  target_precompile_headers(${T_NAME} REUSE_FROM quarn_test_pch)
  # NO_PRETTY_VALUES: a parameter is named by its suite's name generator; printed,
  # it would be the bytes of a struct, which differ from run to run.
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT 120)
endfunction()

# The quarn program that an end-to-end test runs: the one of this build, or,
# for the Windows build's native helpers, QUARN_WINE_PROGRAM under wine.
function(quarn_runs_program target)
  if(QUARN_WINE_PROGRAM)
    target_compile_definitions(${target} PRIVATE QUARN_BINARY="${QUARN_WINE_PROGRAM}"
                               QUARN_WINE="${QUARN_WINE}" QUARN_WINEPREFIX="${QUARN_WINEPREFIX}")
  else()
    target_compile_definitions(${target} PRIVATE QUARN_BINARY="$<TARGET_FILE:quarn>")
    add_dependencies(${target} quarn)
  endif()
endfunction()
