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
# Output to files: the prefix's own processes outlive this script and must not
# hold CTest's pipe open.
set(_quiet INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
# A persistent server started in this locale, as in wine_server.cmake (the
# wine_server.cmake stop action ends it).
execute_process(COMMAND "${_wineserver}" -k ${_quiet})
execute_process(COMMAND "${_wineserver}" -w ${_quiet})
# The server runs in the prefix: on the first run it must be there already.
file(MAKE_DIRECTORY "${WINEPREFIX}")
execute_process(COMMAND "${_wineserver}" -p RESULT_VARIABLE _rc ${_quiet})
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "wineserver -p failed (${_rc})")
endif()
execute_process(COMMAND "${_wineboot}" -u RESULT_VARIABLE _rc ${_quiet})
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "wineboot failed (${_rc})")
endif()
