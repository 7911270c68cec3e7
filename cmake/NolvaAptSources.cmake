# The source form of a machine's apt package sources, for fetching a Debian source package through the
# machine's own archives.

# Writes into `dir` a source entry (deb-src) for every binary package entry (deb) of the apt sources under
# `etc` (the machine's: /etc/apt), one-line and deb822 alike, with the same addresses, suites, components and
# options; fails when there is none.
function(nolva_write_source_entries etc dir)
  set(written 0)
  file(GLOB one_line_files "${etc}/sources.list" "${etc}/sources.list.d/*.list")
  set(one_line "")
  foreach(list_file IN LISTS one_line_files)
    file(STRINGS "${list_file}" lines REGEX "^[ \t]*deb[ \t]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*deb[ \t]" "deb-src " line "${line}")
      string(APPEND one_line "${line}\n")
      math(EXPR written "${written} + 1")
    endforeach()
  endforeach()
  if(one_line)
    file(WRITE "${dir}/machine-sources.list" "${one_line}")
  endif()
  file(GLOB deb822_files "${etc}/sources.list.d/*.sources")
  foreach(sources_file IN LISTS deb822_files)
    file(READ "${sources_file}" stanzas)
    # Every stanza that carries binary packages has its source packages at the same place.
    string(REGEX MATCHALL "(^|\n)[Tt]ypes:[^\n]*deb([ \t]|\n|$)" binary "${stanzas}")
    if(NOT binary)
      continue()
    endif()
    string(REGEX REPLACE "(^|\n)[Tt]ypes:[^\n]*" "\\1Types: deb-src" stanzas "${stanzas}")
    get_filename_component(name "${sources_file}" NAME)
    file(WRITE "${dir}/machine-${name}" "${stanzas}")
    list(LENGTH binary count)
    math(EXPR written "${written} + ${count}")
  endforeach()
  if(written EQUAL 0)
    message(FATAL_ERROR "This machine's apt sources name no package archive to fetch Debian's brotli source "
                        "package from; set NOLVA_BROTLI_SOURCE_DIR to an unpacked Brotli source tree instead.")
  endif()
endfunction()
