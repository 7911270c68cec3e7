# The Brotli reference decoder as target nolva_brotli_decoder.
#   Linux: Debian's libbrotli-dev (pkg-config libbrotlidec).
#   Windows: compiled here from Debian's `brotli` source package, which is fetched once per build folder with
#   `apt-get source` through a private apt state under <build>/_deps/apt. Its source entries are the machine's
#   own package sources in their source form, and the machine's apt configuration (its mirror, proxy, keys)
#   applies, so the build fetches from wherever this machine installs its packages; the machine's apt setup is
#   never touched and nothing fetched lands in the repository. NOLVA_BROTLI_SOURCE_DIR may name an unpacked
#   Brotli source tree instead (a build on Windows itself, where there is no apt).
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NOLVA_LIBBROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
  add_library(nolva_brotli_decoder INTERFACE)
  target_link_libraries(nolva_brotli_decoder INTERFACE PkgConfig::NOLVA_LIBBROTLIDEC)
  return()
endif()

set(NOLVA_BROTLI_SOURCE_DIR "" CACHE PATH "Unpacked Brotli source tree for the Windows build (fetched when empty)")

include("${CMAKE_CURRENT_LIST_DIR}/NolvaAptSources.cmake")

function(nolva_fetch_brotli_source out_dir)
  set(deps "${CMAKE_BINARY_DIR}/_deps")
  set(apt "${deps}/apt")
  set(unpacked "${deps}/brotli-source")
  file(GLOB existing LIST_DIRECTORIES true "${unpacked}/brotli-*/c/dec/decode.c")
  if(NOT existing)
    find_program(NOLVA_APT_GET apt-get REQUIRED)
    file(MAKE_DIRECTORY "${apt}/sources.list.d" "${apt}/state/lists/partial" "${apt}/cache/archives/partial")
    file(REMOVE_RECURSE "${unpacked}")
    file(MAKE_DIRECTORY "${unpacked}")
    nolva_write_source_entries(/etc/apt "${apt}/sources.list.d")
    set(apt_options
      -o "Dir::Etc::SourceList=/dev/null"
      -o "Dir::Etc::SourceParts=${apt}/sources.list.d"
      -o "Dir::State=${apt}/state"
      -o "Dir::Cache=${apt}/cache"
      -o "Dir::State::status=/var/lib/dpkg/status"
      -o "APT::Sandbox::User=root"
      -o "Acquire::Languages=none"
      -qq)
    message(STATUS "Fetching Debian's brotli source package for the Windows build")
    execute_process(
      COMMAND "${NOLVA_APT_GET}" ${apt_options} update
      RESULT_VARIABLE update_result ERROR_VARIABLE update_error OUTPUT_QUIET)
    if(NOT update_result EQUAL 0)
      message(FATAL_ERROR "apt-get update for the brotli sources failed: ${update_error}")
    endif()
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env DEBIAN_FRONTEND=noninteractive
              "${NOLVA_APT_GET}" ${apt_options} source brotli
      WORKING_DIRECTORY "${unpacked}"
      RESULT_VARIABLE source_result ERROR_VARIABLE source_error OUTPUT_QUIET)
    file(GLOB existing LIST_DIRECTORIES true "${unpacked}/brotli-*/c/dec/decode.c")
    if(NOT source_result EQUAL 0 OR NOT existing)
      message(FATAL_ERROR "apt-get source brotli failed: ${source_error}")
    endif()
  endif()
  list(GET existing 0 decode_c)
  get_filename_component(root "${decode_c}/../../.." ABSOLUTE)
  set(${out_dir} "${root}" PARENT_SCOPE)
endfunction()

if(NOLVA_BROTLI_SOURCE_DIR)
  set(brotli_root "${NOLVA_BROTLI_SOURCE_DIR}")
else()
  nolva_fetch_brotli_source(brotli_root)
endif()
file(GLOB brotli_decoder_sources "${brotli_root}/c/common/*.c" "${brotli_root}/c/dec/*.c")
if(NOT brotli_decoder_sources)
  message(FATAL_ERROR "No Brotli decoder sources under ${brotli_root}/c")
endif()
add_library(nolva_brotli_decoder STATIC ${brotli_decoder_sources})
target_include_directories(nolva_brotli_decoder SYSTEM PUBLIC "${brotli_root}/c/include")
# Upstream code: keep our warning flags out of it.
target_compile_options(nolva_brotli_decoder PRIVATE $<$<C_COMPILER_ID:GNU,Clang>:-w>)
set_target_properties(nolva_brotli_decoder PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
