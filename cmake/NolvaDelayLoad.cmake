# System libraries that the program needs only after its window is shown (COM and drag and drop, the shell, the
# web view's helpers, the runtime's version record, the fallback random generator) are loaded on first use instead
# of at process start: each library loaded up front delays the window, ole32 alone brings combase and rpcrt4.
#
# nolva_delay_loaded_library(<target> <dll> <function>...) makes <target>, an import library for exactly those
# functions that loads <dll> on the first call of any of them. A function used but not listed fails the link.
if(NOT WIN32)
  return()
endif()

if(NOT MSVC)
  find_program(NOLVA_DLLTOOL NAMES ${CMAKE_DLLTOOL} x86_64-w64-mingw32-dlltool dlltool REQUIRED)
endif()

function(nolva_delay_loaded_library target dll)
  if(MSVC)
    get_filename_component(name "${dll}" NAME_WE)
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${name};delayimp"
                                               INTERFACE_LINK_OPTIONS "/DELAYLOAD:${dll}")
    return()
  endif()
  set(folder "${CMAKE_BINARY_DIR}/delay_loaded")
  file(MAKE_DIRECTORY "${folder}")
  list(JOIN ARGN "\n" exports)
  file(CONFIGURE OUTPUT "${folder}/${target}.def" CONTENT "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
  set(library "${folder}/lib${target}.a")
  execute_process(COMMAND "${NOLVA_DLLTOOL}" --input-def "${folder}/${target}.def" --output-delaylib "${library}"
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dlltool could not make the delay-load library for ${dll}: ${error}")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  # delayimp holds the helper that loads the library and binds the function on the first call.
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${library}" INTERFACE_LINK_LIBRARIES delayimp)
endfunction()

nolva_delay_loaded_library(nolva_delay_ole32 ole32.dll
  CoTaskMemAlloc CoTaskMemFree OleInitialize OleUninitialize RegisterDragDrop ReleaseStgMedium RevokeDragDrop)
nolva_delay_loaded_library(nolva_delay_comctl32 comctl32.dll DefSubclassProc RemoveWindowSubclass SetWindowSubclass)
nolva_delay_loaded_library(nolva_delay_shlwapi shlwapi.dll SHCreateMemStream)
nolva_delay_loaded_library(nolva_delay_version version.dll GetFileVersionInfoSizeW GetFileVersionInfoW VerQueryValueW)
nolva_delay_loaded_library(nolva_delay_shell32 shell32.dll
  DragQueryFileW GetCurrentProcessExplicitAppUserModelID SHCreateDirectoryExW SHGetKnownFolderPath ShellExecuteW)
