# Makes a Unix locale in a folder of the build and a Wine prefix that runs in
# it, so that a Windows test can run under a second ANSI code page (ru_RU
# gives Windows code page 1251). A CTest fixture:
#   cmake -DLOCALEDEF=<localedef> -DLOCALES=<folder> -DLOCALE=ru_RU -DWINE=<wine>
#         -DWINEPREFIX=<prefix> -P wine_locale.cmake
# Wine takes its code page when its server starts, so the prefix is one of its
# own: its server never serves the build's main prefix and its locale. The
# server is left running; the stop action of wine_server.cmake ends it.
cmake_minimum_required(VERSION 3.25)

set(_locale "${LOCALES}/${LOCALE}.UTF-8")
if(NOT EXISTS "${_locale}/LC_CTYPE")
  file(MAKE_DIRECTORY "${LOCALES}")
  # localedef warns (exit code 1) about parts of some locales and still
  # writes them; whether LC_CTYPE is there tells.
  execute_process(COMMAND "${LOCALEDEF}" -i ${LOCALE} -f UTF-8 "${_locale}"
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT EXISTS "${_locale}/LC_CTYPE")
    message(FATAL_ERROR "localedef made no ${LOCALE}.UTF-8 (${_rc}): ${_out}")
  endif()
endif()

set(ENV{LOCPATH} "${LOCALES}")
set(ENV{LANG} "${LOCALE}.UTF-8")
set(ENV{LC_ALL} "${LOCALE}.UTF-8")
set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
get_filename_component(_bin "${WINE}" DIRECTORY)
find_program(_wineserver NAMES wineserver HINTS "${_bin}" REQUIRED)
find_program(_wineboot NAMES wineboot HINTS "${_bin}" REQUIRED)
# A persistent server started in this locale (the wine_server.cmake stop
# action ends it).
include("${CMAKE_CURRENT_LIST_DIR}/wine_server_start.cmake")
wine_server_start("${_wineserver}" "${_wineboot}")
