# Checks that every program in a Windows program folder (the .exe files in it
# and in its tool subfolders) imports nothing but DLLs that come with Windows,
# so the folder runs as it is on any system:
#   cmake -DOBJDUMP=<x86_64-w64-mingw32-objdump> -DFOLDER=<bin> -P check_system_dlls.cmake
# The DLL names come from the import tables that objdump -p prints.
cmake_minimum_required(VERSION 3.25)

set(_system_dlls
  advapi32 bcrypt comctl32 comdlg32 crypt32 dwmapi gdi32 gdiplus imm32 kernel32 msvcrt ole32
  oleaut32 rpcrt4 setupapi shell32 shlwapi user32 userenv uxtheme version winmm ws2_32)

file(GLOB _programs "${FOLDER}/*.exe" "${FOLDER}/*/*.exe")
if(NOT _programs)
  message(FATAL_ERROR "no program in ${FOLDER}")
endif()
set(_bad "")
foreach(_program IN LISTS _programs)
  execute_process(COMMAND "${OBJDUMP}" -p "${_program}" OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p failed on ${_program}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" _lines "${_dump}")
  if(NOT _lines)
    # Every Windows program imports kernel32 at least: no line means the
    # output was not understood.
    message(FATAL_ERROR "no DLL names found for ${_program}")
  endif()
  set(_names "")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^DLL Name: " "" _dll "${_line}")
    string(STRIP "${_dll}" _dll)
    list(APPEND _names "${_dll}")
    string(TOLOWER "${_dll}" _lower)
    string(REGEX REPLACE "\\.dll$" "" _lower "${_lower}")
    # The C runtime's API sets are part of Windows 10 and later.
    if(NOT _lower IN_LIST _system_dlls AND NOT _lower MATCHES "^api-ms-win-")
      list(APPEND _bad "${_program}: ${_dll}")
    endif()
  endforeach()
  file(RELATIVE_PATH _name "${FOLDER}" "${_program}")
  list(JOIN _names " " _names)
  message(STATUS "${_name}: ${_names}")
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _bad)
  message(FATAL_ERROR "programs that need DLLs Windows does not have:\n  ${_bad}")
endif()
