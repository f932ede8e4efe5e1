# Windows builds: the command-line tools of the program folder, cross-built
# from their Debian source packages, and the zip and the installer that users
# download.
# Included by the top-level CMakeLists.txt after the program's targets and
# before the tests (tests/windows_tools uses what is set here).

# Where the zip and the test data land; the tests look there (and skip when
# KORVANE_BUILD_TOOLS is off and nothing is there).
set(KORVANE_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/Korvane-${PROJECT_VERSION}-win64.zip)
set(KORVANE_WINDOWS_SETUP ${CMAKE_BINARY_DIR}/Korvane-${PROJECT_VERSION}-setup.exe)
set(KORVANE_WINDOWS_TEST_DATA ${CMAKE_BINARY_DIR}/test-data)
if(NOT KORVANE_BUILD_TOOLS)
  return()
endif()

set(KORVANE_TOOLS_JOBS "" CACHE STRING
    "Parallel jobs of the tool build (empty: as many as there are cores)")

set(_tools_source ${PROJECT_SOURCE_DIR}/scripts/windows-tools)
set(_tools_work ${CMAKE_BINARY_DIR}/tools)  # sources, build trees, licences
set(_program_folder ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
file(GLOB _tools_patches CONFIGURE_DEPENDS ${_tools_source}/patches/*.patch)
set(_tools_inputs ${_tools_source}/build.sh ${_tools_source}/fetch.sh ${_tools_source}/source_list.sh
    ${_tools_source}/sources.txt ${_tools_source}/long-paths.manifest
    ${_tools_source}/long-paths.rc ${_tools_patches})
set(KORVANE_WINDOWS_TOOLS
    ${_program_folder}/FLAC/flac.exe ${_program_folder}/OGG/oggdec.exe
    ${_program_folder}/Lame/lame.exe ${_program_folder}/APE/ffmpeg.exe)

# The script builds only what changed; the stamp keeps ninja from starting it
# at all while its inputs stay the same.
add_custom_command(
  OUTPUT ${_tools_work}/tools.stamp
  BYPRODUCTS ${KORVANE_WINDOWS_TOOLS}
  COMMAND ${_tools_source}/build.sh ${_tools_work} ${_program_folder} ${KORVANE_TOOLS_JOBS}
  COMMAND ${CMAKE_COMMAND} -E touch ${_tools_work}/tools.stamp
  DEPENDS ${_tools_inputs}
  COMMENT "Building the Windows tools from their Debian source packages"
  USES_TERMINAL)
add_custom_target(korvane_windows_tools ALL DEPENDS ${_tools_work}/tools.stamp)

# The zip: Korvane.exe, korvane-sync.exe and the tool folders, the tools' licences, our patches
# and the source package versions, and a README for Windows users.
# The files of the program folder that the zip holds, relative to it.
set(_zip_programs $<TARGET_FILE_NAME:korvane-sync> APE/MAC.exe FLAC/flac.exe OGG/oggdec.exe
    Lame/lame.exe APE/ffmpeg.exe)
set(_zip_depends korvane_windows_tools korvane_decode_adapter korvane-sync)
if(TARGET korvane_taglib_build)
  list(APPEND _zip_depends korvane_taglib_build)
endif()
if(TARGET korvane_mpg123_build)
  list(APPEND _zip_depends korvane_mpg123_build)
endif()
if(TARGET korvane)
  list(PREPEND _zip_programs $<TARGET_FILE_NAME:korvane>)
  list(APPEND _zip_depends korvane)
endif()
add_custom_command(
  OUTPUT ${KORVANE_WINDOWS_ZIP}
  COMMAND ${_tools_source}/package.sh ${KORVANE_WINDOWS_ZIP} ${_program_folder} ${_tools_work}
          "${KORVANE_TAGLIB_LICENCE_DIR}:${KORVANE_MPG123_LICENCE_DIR}" ${_zip_programs}
  DEPENDS ${_tools_work}/tools.stamp ${_zip_depends} ${_tools_inputs}
          ${_tools_source}/package.sh ${_tools_source}/README.txt
  COMMENT "Packing ${KORVANE_WINDOWS_ZIP}")
add_custom_target(korvane_windows_zip ALL DEPENDS ${KORVANE_WINDOWS_ZIP})

# The installer, made from the zip's files with NSIS.
find_program(KORVANE_MAKENSIS makensis)
if(KORVANE_MAKENSIS AND TARGET korvane)
  add_custom_command(
    OUTPUT ${KORVANE_WINDOWS_SETUP}
    COMMAND ${_tools_source}/installer.sh ${KORVANE_WINDOWS_SETUP} ${KORVANE_WINDOWS_ZIP}
            ${KORVANE_WINDOWS_ICON} ${PROJECT_VERSION} ${KORVANE_MAKENSIS}
    DEPENDS ${KORVANE_WINDOWS_ZIP} ${KORVANE_WINDOWS_ICON} ${_tools_source}/installer.sh
            ${_tools_source}/installer.nsi
    COMMENT "Building ${KORVANE_WINDOWS_SETUP}")
  add_custom_target(korvane_windows_setup ALL DEPENDS ${KORVANE_WINDOWS_SETUP})
  add_dependencies(korvane_windows_setup korvane_windows_zip korvane_icon)
elseif(TARGET korvane)
  message(WARNING "makensis not found (package nsis): the installer is left out")
endif()

# Test data: real Monkey's Audio files from TagLib's source package, fetched
# the same way at build time (never kept in the repository).
if(KORVANE_BUILD_TESTS)
  add_custom_command(
    OUTPUT ${KORVANE_WINDOWS_TEST_DATA}/mac-399.ape
    COMMAND ${_tools_source}/fetch.sh ${_tools_work} taglib
    COMMAND ${CMAKE_COMMAND} -E copy ${_tools_work}/src/taglib/tests/data/mac-399.ape
            ${KORVANE_WINDOWS_TEST_DATA}/mac-399.ape
    DEPENDS ${_tools_source}/fetch.sh ${_tools_source}/source_list.sh ${_tools_source}/sources.txt
    COMMENT "Fetching Monkey's Audio test files from TagLib's source package"
    USES_TERMINAL)
  add_custom_target(korvane_windows_test_data ALL
                    DEPENDS ${KORVANE_WINDOWS_TEST_DATA}/mac-399.ape)
endif()
