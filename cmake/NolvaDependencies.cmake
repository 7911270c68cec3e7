include(NolvaSubdirectories)
find_package(Threads REQUIRED)
include(NolvaBrotli)

# nlohmann-json is header-only; the cross compiler must not see the rest of /usr/include, so it gets a folder
# holding just that library.
find_path(NOLVA_NLOHMANN_ROOT nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(nlohmann_dir "${CMAKE_BINARY_DIR}/_deps/nlohmann-include")
if(NOT EXISTS "${nlohmann_dir}/nlohmann")
  file(MAKE_DIRECTORY "${nlohmann_dir}")
  file(CREATE_LINK "${NOLVA_NLOHMANN_ROOT}/nlohmann" "${nlohmann_dir}/nlohmann" SYMBOLIC)
endif()
add_library(nolva_json INTERFACE)
target_include_directories(nolva_json SYSTEM INTERFACE "${nlohmann_dir}")

if(NOLVA_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING)
    # Debian ships GoogleTest's sources; build them with the cross compiler.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL SYSTEM)
    # googletest 1.12 defines the GTest:: aliases itself.
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
if(NOLVA_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
