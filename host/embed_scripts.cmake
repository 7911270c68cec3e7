# Writes a C++ source that defines one string constant per page script, named after the file:
# host/scripts/core.js becomes nolva::host::page_script::core. Run at build time:
#   cmake -DOUTPUT=<file.cpp> -DSCRIPTS=<a.js,b.js> -P embed_scripts.cmake
set(out "// Generated from host/scripts/*.js at build time; edit those files instead.\n")
string(APPEND out "#include \"host/page_script_sources.hpp\"\n\nnamespace nolva::host::page_script {\n")
string(REPLACE "," ";" SCRIPTS "${SCRIPTS}")
foreach(script IN LISTS SCRIPTS)
  get_filename_component(stem "${script}" NAME_WE)
  file(READ "${script}" text)
  string(FIND "${text}" ")js\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${script} contains the text )js\" that ends the embedded string")
  endif()
  string(APPEND out "\nextern const std::string_view ${stem};\nconst std::string_view ${stem} = R\"js(${text})js\";\n")
endforeach()
string(APPEND out "\n}  // namespace nolva::host::page_script\n")
# Only touch the output when it changes, so an unchanged script does not rebuild its users.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL out)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${out}")
