# The native programs that the Windows build's tests need beside them, built
# from this tree with the host's compiler into native/ of the build folder:
# the test server hub (tests/hub), which runs the test servers of tests under
# wine, and the end-to-end tests, which run this build's quarn.exe under wine
# against servers of their own and the stand-in API server.
include(ExternalProject)

set(QUARN_NATIVE_DIR ${CMAKE_BINARY_DIR}/native)
set(QUARN_TEST_HUB ${QUARN_NATIVE_DIR}/tests/hub/quarn-test-hub)
find_program(QUARN_WINE_COMMAND wine REQUIRED)

ExternalProject_Add(quarn_native
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${QUARN_NATIVE_DIR}
  CMAKE_ARGS
    # Unoptimised and without debug information: the quickest to build.
    -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_C_FLAGS_DEBUG=-O0
    -DCMAKE_CXX_FLAGS_DEBUG=-O0
    -DQUARN_WERROR=${QUARN_WERROR}
    -DQUARN_BENCH=OFF
    -DQUARN_WINE_PROGRAM=${CMAKE_BINARY_DIR}/src/quarn.exe
    -DQUARN_WINE=${QUARN_WINE_COMMAND}
    -DQUARN_WINEPREFIX=${QUARN_WINEPREFIX}
    -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
    -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  # The tree's sources are its sources: look at them on every build.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${QUARN_TEST_HUB})
