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

include("${CMAKE_CURRENT_LIST_DIR}/wine_server_start.cmake")

math(EXPR _last "${CMAKE_ARGC} - 1")
set(_action "${CMAKE_ARGV${_last}}")
if(_action STREQUAL "start")
  wine_server_start("${_wineserver}" "${_wineboot}")
elseif(_action STREQUAL "stop")
  execute_process(COMMAND "${_wineserver}" -k)
  execute_process(COMMAND "${_wineserver}" -w)
else()
  message(FATAL_ERROR "usage: wine_server.cmake start|stop")
endif()
