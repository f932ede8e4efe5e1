# TagLib, which carries the sources' tags over to the MP3s: the one place the
# build finds it. Defines the target korvane::taglib.
#
# By default the TagLib of the system (Debian: libtag1-dev) is used. A cross
# build may point KORVANE_TAGLIB_ROOT at a TagLib of its own (the folder
# holding include/taglib/ and lib/), and nothing else is searched then.
#
# The Windows build, given no KORVANE_TAGLIB_ROOT, makes its own: at build
# time scripts/windows-tools/taglib.sh cross-builds TagLib with MinGW-w64 from
# Debian's source package (sources.txt) as a static library into
# <build>/taglib, before anything that includes its headers is compiled. A
# TagLib of another origin for Windows needs the same:
#   - configure it with -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF (its test
#     switch) and install it under KORVANE_TAGLIB_ROOT;
#   - revert Debian's patch that makes it use a system utf8cpp, so the copy
#     bundled with TagLib is used (MinGW has no system utf8cpp);
#   - everything that includes its headers must define TAGLIB_STATIC, or the
#     headers declare dllimport symbols: set KORVANE_TAGLIB_STATIC=ON, which
#     puts the definition on korvane::taglib;
#   - a TagLib built with zlib needs it on the link line too: name it in
#     KORVANE_TAGLIB_EXTRA_LIBS.
set(KORVANE_TAGLIB_ROOT "" CACHE PATH "A TagLib of its own (include/taglib, lib) instead of the system's")
option(KORVANE_TAGLIB_STATIC "The TagLib found is a static library" OFF)
set(KORVANE_TAGLIB_EXTRA_LIBS "" CACHE STRING "Libraries a static TagLib needs beside it")

if(WIN32 AND CMAKE_CROSSCOMPILING AND NOT KORVANE_TAGLIB_ROOT)
  set(_taglib_prefix ${CMAKE_BINARY_DIR}/taglib)
  set(_taglib_script ${PROJECT_SOURCE_DIR}/scripts/windows-tools/taglib.sh)
  set(KORVANE_TAGLIB_LICENCE_DIR ${_taglib_prefix}/licences)
  set(KORVANE_TOOLS_JOBS "" CACHE STRING
      "Parallel jobs of the tool build (empty: as many as there are cores)")
  add_custom_command(
    OUTPUT ${_taglib_prefix}/lib/libtag.a
    COMMAND ${_taglib_script} ${CMAKE_BINARY_DIR}/tools ${_taglib_prefix} ${KORVANE_TOOLS_JOBS}
    DEPENDS ${_taglib_script} ${PROJECT_SOURCE_DIR}/scripts/windows-tools/static_library.sh
            ${PROJECT_SOURCE_DIR}/scripts/windows-tools/fetch.sh
            ${PROJECT_SOURCE_DIR}/scripts/windows-tools/sources.txt
    COMMENT "Building TagLib for Windows from its Debian source package"
    USES_TERMINAL)
  add_custom_target(korvane_taglib_build DEPENDS ${_taglib_prefix}/lib/libtag.a)
  # Not an imported target: its headers do not exist before the build.
  add_library(korvane_taglib INTERFACE)
  add_dependencies(korvane_taglib korvane_taglib_build)
  target_include_directories(korvane_taglib SYSTEM INTERFACE ${_taglib_prefix}/include)
  target_link_libraries(korvane_taglib INTERFACE ${_taglib_prefix}/lib/libtag.a)
  target_compile_definitions(korvane_taglib INTERFACE TAGLIB_STATIC)
  add_library(korvane::taglib ALIAS korvane_taglib)
  return()
endif()

# The licence texts of a TagLib of its own, a folder per library, for the zip.
set(KORVANE_TAGLIB_LICENCE_DIR ${KORVANE_TAGLIB_ROOT}/licences)
if(KORVANE_TAGLIB_ROOT)
  set(_korvane_taglib_search PATHS ${KORVANE_TAGLIB_ROOT} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
else()
  set(_korvane_taglib_search)
endif()
find_path(KORVANE_TAGLIB_INCLUDE_DIR taglib/taglib.h ${_korvane_taglib_search} PATH_SUFFIXES include)
find_library(KORVANE_TAGLIB_LIBRARY NAMES tag ${_korvane_taglib_search} PATH_SUFFIXES lib)
if(NOT KORVANE_TAGLIB_INCLUDE_DIR OR NOT KORVANE_TAGLIB_LIBRARY)
  message(FATAL_ERROR "TagLib not found (headers: ${KORVANE_TAGLIB_INCLUDE_DIR}, library: "
                      "${KORVANE_TAGLIB_LIBRARY}). Install libtag1-dev (scripts/deps.sh does) or "
                      "set KORVANE_TAGLIB_ROOT.")
endif()

add_library(korvane::taglib INTERFACE IMPORTED)
target_include_directories(korvane::taglib SYSTEM INTERFACE ${KORVANE_TAGLIB_INCLUDE_DIR})
target_link_libraries(korvane::taglib INTERFACE ${KORVANE_TAGLIB_LIBRARY} ${KORVANE_TAGLIB_EXTRA_LIBS})
if(KORVANE_TAGLIB_STATIC)
  target_compile_definitions(korvane::taglib INTERFACE TAGLIB_STATIC)
endif()
