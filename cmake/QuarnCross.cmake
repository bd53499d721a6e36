# What a cross build needs beyond its toolchain file. The header-only
# libraries are copied with their CMake configs into the build folder, so that
# the host's /usr/include never gets on the include path (its glibc headers
# would shadow the target's), and GoogleTest is built from source with the
# cross compiler.
set(QUARN_HOST_PREFIX /usr CACHE PATH "Where the host keeps the header-only dependencies")
set(stage ${CMAKE_BINARY_DIR}/deps)

set(QUARN_HOST_LIBRARY_ARCH x86_64-linux-gnu CACHE STRING "Library folder of the host's fmt config")

# Each folder is copied to the same place below the stage as below the host
# prefix, so that the configs find their headers relative to themselves.
foreach(folder IN ITEMS include/nlohmann include/fmt include/toml++ share/cmake/nlohmann_json
                        lib/${QUARN_HOST_LIBRARY_ARCH}/cmake/fmt)
  if(NOT IS_DIRECTORY ${QUARN_HOST_PREFIX}/${folder})
    message(FATAL_ERROR "${QUARN_HOST_PREFIX}/${folder} is missing; run dev/setup")
  endif()
  get_filename_component(parent ${stage}/${folder} DIRECTORY)
  # The host's compiled fmt library is of no use here; only the header-only
  # target of its config is.
  file(COPY ${QUARN_HOST_PREFIX}/${folder} DESTINATION ${parent}
       PATTERN fmt-targets-*.cmake EXCLUDE)
endforeach()

set(nlohmann_json_DIR ${stage}/share/cmake/nlohmann_json CACHE PATH "" FORCE)
set(fmt_DIR ${stage}/lib/${QUARN_HOST_LIBRARY_ARCH}/cmake/fmt CACHE PATH "" FORCE)
set(TOMLPP_INCLUDE_DIR ${stage}/include CACHE PATH "" FORCE)

if(QUARN_TESTS)
  set(QUARN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Defines the GTest:: targets that find_package(GTest) would.
  add_subdirectory(${QUARN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# Tests run under wine in a prefix of this build folder, so that nothing
# depends on the user's own; dev/windows creates it and keeps a wineserver up.
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine$")
  set(QUARN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${QUARN_WINEPREFIX} WINEDEBUG=-all
                                    ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
