# Third-party code: tinyxml2 and minizip from Debian's source packages (unpacked by
# scripts/setup into .cache/src), zlib from libz-mingw-w64-dev, nlohmann/json from
# nlohmann-json3-dev. All are linked statically into Tolvar.dll.
set(TOLVAR_SOURCE_CACHE "${PROJECT_SOURCE_DIR}/.cache/src" CACHE PATH "Unpacked dependency sources")

file(GLOB _tinyxml2_dir LIST_DIRECTORIES true "${TOLVAR_SOURCE_CACHE}/tinyxml2-*")
file(GLOB _zlib_dir LIST_DIRECTORIES true "${TOLVAR_SOURCE_CACHE}/zlib-*")
if(NOT _tinyxml2_dir OR NOT _zlib_dir)
  message(FATAL_ERROR "Dependency sources missing under ${TOLVAR_SOURCE_CACHE}: run scripts/setup first")
endif()
list(GET _tinyxml2_dir 0 TINYXML2_DIR)
list(GET _zlib_dir 0 ZLIB_SRC_DIR)

# zlib: the static library of the mingw-w64 package, so no zlib1.dll is needed at run time.
find_library(ZLIB_STATIC NAMES libz.a REQUIRED)
find_path(ZLIB_INCLUDE zlib.h REQUIRED)
add_library(tolvar_zlib STATIC IMPORTED GLOBAL)
set_target_properties(tolvar_zlib PROPERTIES IMPORTED_LOCATION "${ZLIB_STATIC}"
                      INTERFACE_INCLUDE_DIRECTORIES "${ZLIB_INCLUDE}")

add_library(tinyxml2_static STATIC "${TINYXML2_DIR}/tinyxml2.cpp")
target_include_directories(tinyxml2_static SYSTEM PUBLIC "${TINYXML2_DIR}")
set_target_properties(tinyxml2_static PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(_mz "${ZLIB_SRC_DIR}/contrib/minizip")
add_library(minizip_static STATIC "${_mz}/ioapi.c" "${_mz}/iowin32.c" "${_mz}/zip.c" "${_mz}/unzip.c")
target_include_directories(minizip_static SYSTEM PUBLIC "${_mz}")
target_link_libraries(minizip_static PUBLIC tolvar_zlib)
target_compile_options(minizip_static PRIVATE -w)

# nlohmann/json is header-only; copy it so that /usr/include never enters the cross include path.
set(_json_src /usr/include/nlohmann)
if(NOT EXISTS "${_json_src}/json.hpp")
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/setup)")
endif()
file(COPY "${_json_src}" DESTINATION "${CMAKE_BINARY_DIR}/deps/include")
add_library(nlohmann_json_headers INTERFACE)
target_include_directories(nlohmann_json_headers SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/deps/include")
