# The Windows program is shipped: two builds of one commit, in any folders, must give the same bytes. The
# compilers see the source and build folders as relative paths (source positions, debug records), and the linker
# writes no time into the executable's header (NolvaWindowsExecutable's options). Native builds keep absolute
# paths for their debuggers.
set(NOLVA_REPRODUCIBLE_PATHS OFF)
if(WIN32 AND CMAKE_CROSSCOMPILING AND NOT MSVC)
  set(NOLVA_REPRODUCIBLE_PATHS ON)
  add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=" "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
endif()
