# libmpg123, which decodes the mirror's MP3s when they are verified: the one
# place the build finds it. Defines the target korvane::mpg123.
#
# By default the library of the system (Debian: libmpg123-dev). The Windows
# build makes its own, as it does TagLib (cmake/KorvaneTagLib.cmake): at build
# time scripts/windows-tools/mpg123.sh cross-builds it with MinGW-w64 from
# Debian's source package (sources.txt) as a static library into
# <build>/mpg123.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(_mpg123_prefix ${CMAKE_BINARY_DIR}/mpg123)
  set(_mpg123_script ${PROJECT_SOURCE_DIR}/scripts/windows-tools/mpg123.sh)
  set(KORVANE_MPG123_LICENCE_DIR ${_mpg123_prefix}/licences)
  add_custom_command(
    OUTPUT ${_mpg123_prefix}/lib/libmpg123.a
    COMMAND ${_mpg123_script} ${CMAKE_BINARY_DIR}/tools ${_mpg123_prefix} ${KORVANE_TOOLS_JOBS}
    DEPENDS ${_mpg123_script} ${PROJECT_SOURCE_DIR}/scripts/windows-tools/static_library.sh
            ${PROJECT_SOURCE_DIR}/scripts/windows-tools/fetch.sh
            ${PROJECT_SOURCE_DIR}/scripts/windows-tools/sources.txt
    COMMENT "Building libmpg123 for Windows from its Debian source package"
    USES_TERMINAL)
  add_custom_target(korvane_mpg123_build DEPENDS ${_mpg123_prefix}/lib/libmpg123.a)
  # Not an imported target: its headers do not exist before the build.
  add_library(korvane_mpg123 INTERFACE)
  add_dependencies(korvane_mpg123 korvane_mpg123_build)
  target_include_directories(korvane_mpg123 SYSTEM INTERFACE ${_mpg123_prefix}/include)
  target_link_libraries(korvane_mpg123 INTERFACE ${_mpg123_prefix}/lib/libmpg123.a shlwapi)
  add_library(korvane::mpg123 ALIAS korvane_mpg123)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(KORVANE_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
add_library(korvane::mpg123 ALIAS PkgConfig::KORVANE_MPG123)
