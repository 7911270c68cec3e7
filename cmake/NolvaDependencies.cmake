include(NolvaSubdirectories)
find_package(Threads REQUIRED)
if(WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT NOLVA_BROTLI_SOURCE_DIR)
  # A build on Windows itself (MSYS2's MinGW64 shell): the decoder from pacman's brotli, linked statically.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NOLVA_LIBBROTLIDEC REQUIRED libbrotlidec)
  add_library(nolva_brotli_decoder INTERFACE)
  target_include_directories(nolva_brotli_decoder SYSTEM INTERFACE ${NOLVA_LIBBROTLIDEC_STATIC_INCLUDE_DIRS})
  target_link_directories(nolva_brotli_decoder INTERFACE ${NOLVA_LIBBROTLIDEC_STATIC_LIBRARY_DIRS})
  target_link_libraries(nolva_brotli_decoder INTERFACE ${NOLVA_LIBBROTLIDEC_STATIC_LIBRARIES})
else()
  include(NolvaBrotli)
endif()

# nlohmann-json is header-only; the cross compiler must not see the rest of /usr/include, so it gets a folder
# holding just that library. A copy, not a link: a directory link on Windows needs administrator rights or
# Developer Mode.
find_path(NOLVA_NLOHMANN_ROOT nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(nlohmann_dir "${CMAKE_BINARY_DIR}/_deps/nlohmann-include")
if(IS_SYMLINK "${nlohmann_dir}/nlohmann")
  file(REMOVE "${nlohmann_dir}/nlohmann")  # the link an older configure made
endif()
file(COPY "${NOLVA_NLOHMANN_ROOT}/nlohmann" DESTINATION "${nlohmann_dir}")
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
