# The wineserver of a Windows test session, run as a CTest fixture:
#   cmake -DWINE=<wine> -DWINEPREFIX=<prefix> -P wine_server.cmake start|stop
# start makes the prefix when it is missing (the first run takes a while) and
# leaves a persistent wineserver behind (in place of any server of the prefix
# that was running); stop ends it and every process left in the prefix.
set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")  # no Mono or Gecko installer prompts
get_filename_component(_bin "${WINE}" DIRECTORY)
find_program(_wineserver NAMES wineserver HINTS "${_bin}" /usr/lib/wine REQUIRED)
find_program(_wineboot NAMES wineboot HINTS "${_bin}" /usr/lib/wine REQUIRED)

math(EXPR _last "${CMAKE_ARGC} - 1")
set(_action "${CMAKE_ARGV${_last}}")
if(_action STREQUAL "start")
  # The server and the prefix's own processes outlive this script: they must
  # not hold CTest's output pipe open, or the test would never end.
  set(_quiet INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  # A server that a plain wine call left (the test listing starts one) is
  # not persistent: it ends whenever it has no client for a moment, and a
  # program starting just then waits for it for ever. So that one goes, and
  # a persistent one starts in its place.
  execute_process(COMMAND "${_wineserver}" -k ${_quiet})
  execute_process(COMMAND "${_wineserver}" -w ${_quiet})
  # The server runs in the prefix: on the first run it must be there already.
  file(MAKE_DIRECTORY "${WINEPREFIX}")
  execute_process(COMMAND "${_wineserver}" -p RESULT_VARIABLE _rc ${_quiet})
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "wineserver -p failed (${_rc})")
  endif()
  # Waits until the prefix is ready for programs to run.
  execute_process(COMMAND "${_wineboot}" -u RESULT_VARIABLE _rc ${_quiet})
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "wineboot failed (${_rc})")
  endif()
elseif(_action STREQUAL "stop")
  execute_process(COMMAND "${_wineserver}" -k)
  execute_process(COMMAND "${_wineserver}" -w)
else()
  message(FATAL_ERROR "usage: wine_server.cmake start|stop")
endif()
