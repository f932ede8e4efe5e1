# TagLib, which carries the sources' tags over to the MP3s: the one place the
# build finds it. Defines the target korvane::taglib.
#
# By default the TagLib of the system (Debian: libtag1-dev) is used. A cross
# build points KORVANE_TAGLIB_ROOT at a TagLib of its own (the folder holding
# include/taglib/ and lib/), and nothing else is searched then.
#
# The Windows build links a TagLib cross-built with MinGW-w64 from Debian's
# source package, as a static library:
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
