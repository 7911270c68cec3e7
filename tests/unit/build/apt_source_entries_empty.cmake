include("${SOURCE_DIR}/cmake/NolvaAptSources.cmake")
nolva_write_source_entries("${ETC}" "${OUT}")
