# Starting a persistent wineserver for a prefix, shared by the Wine fixture
# scripts (included with include(), not run with -P).

# Leaves a persistent wineserver running in $ENV{WINEPREFIX} (making the prefix
# when it is missing) in place of any server of the prefix that was running,
# and waits until the prefix is ready for programs to run. A server that a
# plain wine call left (the test listing starts one) is not persistent: it ends
# whenever it has no client for a moment, and a program starting just then
# waits for it for ever. Fails the script when the server or wineboot fails.
function(wine_server_start wineserver wineboot)
  # The server and the prefix's own processes outlive the script: they must
  # not hold CTest's output pipe open, or the test would never end.
  set(_quiet INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  execute_process(COMMAND "${wineserver}" -k ${_quiet})
  execute_process(COMMAND "${wineserver}" -w ${_quiet})
  # The server runs in the prefix: on the first run it must be there already.
  file(MAKE_DIRECTORY "$ENV{WINEPREFIX}")
  execute_process(COMMAND "${wineserver}" -p RESULT_VARIABLE _rc ${_quiet})
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "wineserver -p failed (${_rc})")
  endif()
  execute_process(COMMAND "${wineboot}" -u RESULT_VARIABLE _rc ${_quiet})
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "wineboot failed (${_rc})")
  endif()
endfunction()
