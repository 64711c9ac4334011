# The library is built from one object library per subsystem, tolvar_<name>, each stating the
# subsystems it may use. Core services (logging, text, time, locks) and the logging facility
# serve everyone. A source or public header of a subsystem that includes a header of a
# subsystem it may not use, or an internal header (*_internal.h) of another subsystem, fails
# the build (the check runs before the subsystem compiles). A subsystem may use only those
# declared before it, so the declarations read in the order the subsystems build on each other.
#
#   tolvar_subsystem(<name> [USES <subsystem>...])
#
# Sources: src/<name>/*.cpp and the portable core's src/<name>/pure/*.cpp.
include("${CMAKE_CURRENT_LIST_DIR}/layering_rules.cmake")
set(TOLVAR_SUBSYSTEMS "" CACHE INTERNAL "")

function(tolvar_subsystem name)
  cmake_parse_arguments(S "" "" "USES" ${ARGN})
  tolvar_check_uses(${name} "${TOLVAR_SUBSYSTEMS}" "${S_USES}")
  set(_dir "${PROJECT_SOURCE_DIR}/src/${name}")
  if(NOT IS_DIRECTORY "${_dir}")
    message(FATAL_ERROR "Subsystem ${name}: ${_dir} does not exist")
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS "${_dir}/*.cpp" "${_dir}/pure/*.cpp")
  file(GLOB _headers CONFIGURE_DEPENDS "${_dir}/*.h" "${_dir}/pure/*.h"
                                       "${PROJECT_SOURCE_DIR}/include/tolvar/${name}/*.h")
  if(NOT _sources)
    message(FATAL_ERROR "Subsystem ${name}: no sources in ${_dir}")
  endif()

  set(_allowed core vxlogger ${name} ${S_USES})
  list(REMOVE_DUPLICATES _allowed)
  set(_stamp "${CMAKE_BINARY_DIR}/layering/${name}.stamp")
  add_custom_command(OUTPUT "${_stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DSUBSYSTEM=${name}" "-DALLOWED=${_allowed}"
            "-DKNOWN=${TOLVAR_ALL_SUBSYSTEMS}" "-DSTAMP=${_stamp}"
            "-DFILES=${_sources};${_headers}" -P "${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake"
    DEPENDS ${_sources} ${_headers} "${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake"
    COMMENT "Checking what the ${name} subsystem includes"
    VERBATIM)
  add_custom_target(tolvar_${name}_layering DEPENDS "${_stamp}")

  add_library(tolvar_${name} OBJECT ${_sources})
  add_dependencies(tolvar_${name} tolvar_${name}_layering)
  target_compile_definitions(tolvar_${name} PUBLIC TOLVAR_EXPORTS
                             PRIVATE TOLVAR_VERSION_STRING="${PROJECT_VERSION}")
  target_include_directories(tolvar_${name} PUBLIC "${PROJECT_SOURCE_DIR}/include" "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(tolvar_${name} PUBLIC tolvar_third_party)
  set(TOLVAR_SUBSYSTEMS ${TOLVAR_SUBSYSTEMS} ${name} CACHE INTERNAL "")
endfunction()
