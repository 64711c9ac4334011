# Third-party code: tinyxml2, zlib and its minizip from Debian's source packages (unpacked by
# scripts/setup into .cache/src), nlohmann/json from nlohmann-json3-dev. All are linked
# statically into Tolvar.dll.
set(TOLVAR_SOURCE_CACHE "${PROJECT_SOURCE_DIR}/.cache/src" CACHE PATH "Unpacked dependency sources")

file(GLOB _tinyxml2_dir LIST_DIRECTORIES true "${TOLVAR_SOURCE_CACHE}/tinyxml2-*")
file(GLOB _zlib_dir LIST_DIRECTORIES true "${TOLVAR_SOURCE_CACHE}/zlib-*")
if(NOT _tinyxml2_dir OR NOT _zlib_dir)
  message(FATAL_ERROR "Dependency sources missing under ${TOLVAR_SOURCE_CACHE}: run scripts/setup first")
endif()
list(GET _tinyxml2_dir 0 TINYXML2_DIR)
list(GET _zlib_dir 0 ZLIB_SRC_DIR)

# zlib: built as a static library from the same unpacked source as minizip, with the build's
# optimisation (about a fifth faster at deflating than the mingw-w64 package's libz.a), so no
# zlib1.dll is needed at run time.
set(_zlib_sources adler32.c compress.c crc32.c deflate.c infback.c inffast.c inflate.c inftrees.c
    trees.c uncompr.c zutil.c)
list(TRANSFORM _zlib_sources PREPEND "${ZLIB_SRC_DIR}/")
add_library(tolvar_zlib STATIC ${_zlib_sources})
target_include_directories(tolvar_zlib SYSTEM PUBLIC "${ZLIB_SRC_DIR}")
target_compile_options(tolvar_zlib PRIVATE -w)

add_library(tinyxml2_static STATIC "${TINYXML2_DIR}/tinyxml2.cpp")
target_include_directories(tinyxml2_static SYSTEM PUBLIC "${TINYXML2_DIR}")
set_target_properties(tinyxml2_static PROPERTIES POSITION_INDEPENDENT_CODE ON)

# minizip: its sources are copied into the build tree and the patches of cmake/patches/ are
# applied to the copy (the unpacked source stays untouched). As shipped, unzip.c turns
# decryption off, so a password would be ignored; it cuts a deflated entry off at its
# declared size without saying that more data followed; and it takes the last end-record
# signature for the end record (one in the comment wins), misses an end record at offset 0
# (the empty archive), reads a zip64 locator's offset without the bytes before the archive,
# and stops at an end record's count when the directory holds more.
set(_mz_src "${ZLIB_SRC_DIR}/contrib/minizip")
set(_mz "${CMAKE_BINARY_DIR}/deps/minizip")
file(GLOB _mz_patches "${PROJECT_SOURCE_DIR}/cmake/patches/minizip-*.patch")
list(SORT _mz_patches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_mz_patches})
set(_mz_files ioapi.c ioapi.h iowin32.c iowin32.h zip.c zip.h unzip.c unzip.h crypt.h)
set(_mz_stamp_text "${_mz_src}")
foreach(_f IN LISTS _mz_files _mz_patches)
  if(IS_ABSOLUTE "${_f}")
    file(SHA256 "${_f}" _h)
  else()
    file(SHA256 "${_mz_src}/${_f}" _h)
  endif()
  string(APPEND _mz_stamp_text " ${_f}=${_h}")
endforeach()
set(_mz_stamp_old "")
if(EXISTS "${_mz}/.patched")
  file(READ "${_mz}/.patched" _mz_stamp_old)
endif()
if(NOT _mz_stamp_old STREQUAL _mz_stamp_text)
  find_program(PATCH_PROGRAM patch REQUIRED)
  file(REMOVE_RECURSE "${_mz}")
  file(MAKE_DIRECTORY "${_mz}")
  foreach(_f IN LISTS _mz_files)
    file(COPY "${_mz_src}/${_f}" DESTINATION "${_mz}")
  endforeach()
  foreach(_p IN LISTS _mz_patches)
    execute_process(COMMAND "${PATCH_PROGRAM}" -p1 --batch --forward --silent -i "${_p}"
                    WORKING_DIRECTORY "${_mz}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "minizip: ${_p} does not apply to ${_mz_src}:\n${_out}")
    endif()
  endforeach()
  file(WRITE "${_mz}/.patched" "${_mz_stamp_text}")
endif()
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
