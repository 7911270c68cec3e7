# The source entries made from apt sources in both formats: every binary entry gets its source twin with the
# same address, suite, components and options; entries of other kinds and disabled files are left out.
include("${SOURCE_DIR}/cmake/NolvaAptSources.cmake")

set(etc "${WORK_DIR}/etc")
set(out "${WORK_DIR}/out")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${etc}/sources.list.d" "${out}")
file(WRITE "${etc}/sources.list"
  "# a comment\n"
  "deb [signed-by=/usr/share/keyrings/a.gpg] http://mirror.invalid/debian bookworm main contrib\n"
  "  deb\thttp://mirror.invalid/security bookworm-security main\n"
  "deb-src http://mirror.invalid/debian bookworm main\n")
file(WRITE "${etc}/sources.list.d/local.sources"
  "Types: deb\n"
  "URIs: http://proxy.invalid/debian\n"
  "Suites: bookworm\n"
  "Components: main\n"
  "\n"
  "Types: deb deb-src\n"
  "URIs: http://proxy.invalid/extra\n"
  "Suites: bookworm\n"
  "Components: main\n")
file(WRITE "${etc}/sources.list.d/only-source.sources" "Types: deb-src\nURIs: http://other.invalid/\nSuites: x\n")
file(WRITE "${etc}/sources.list.d/off.list.disabled" "deb http://off.invalid/ x main\n")

nolva_write_source_entries("${etc}" "${out}")

file(GLOB written RELATIVE "${out}" "${out}/*")
list(SORT written)
if(NOT written STREQUAL "machine-local.sources;machine-sources.list")
  message(FATAL_ERROR "files written: ${written}")
endif()
file(READ "${out}/machine-sources.list" one_line)
set(expected
  "deb-src [signed-by=/usr/share/keyrings/a.gpg] http://mirror.invalid/debian bookworm main contrib\n"
  "deb-src http://mirror.invalid/security bookworm-security main\n")
string(CONCAT expected ${expected})
if(NOT one_line STREQUAL expected)
  message(FATAL_ERROR "one-line entries:\n${one_line}")
endif()
file(READ "${out}/machine-local.sources" deb822)
string(REGEX MATCHALL "Types: [^\n]*" types "${deb822}")
if(NOT types STREQUAL "Types: deb-src;Types: deb-src" OR NOT deb822 MATCHES "URIs: http://proxy.invalid/extra")
  message(FATAL_ERROR "deb822 entries:\n${deb822}")
endif()

# No binary entry anywhere: a clear failure rather than an empty source list.
file(REMOVE_RECURSE "${etc}")
file(MAKE_DIRECTORY "${etc}/sources.list.d")
execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${SOURCE_DIR} -DETC=${etc} -DOUT=${out}
                        -P "${CMAKE_CURRENT_LIST_DIR}/apt_source_entries_empty.cmake"
                RESULT_VARIABLE result ERROR_VARIABLE error)
if(result EQUAL 0 OR NOT error MATCHES "name no package archive")
  message(FATAL_ERROR "no sources: result ${result}, ${error}")
endif()
