# Process launching. Small programs started by the tests: one exits with a chosen code, one
# writes how it was started into a file, one waits before writing, one stands in for the
# desktop shell's tray window.
set(_launch_helpers launch_exit launch_marker launch_wait launch_tray)
foreach(helper IN LISTS _launch_helpers)
  add_executable(${helper} "${CMAKE_CURRENT_SOURCE_DIR}/launch/${helper}.cpp")
  target_link_options(${helper} PRIVATE -municode)
  target_link_libraries(${helper} PRIVATE tolvar_internal_headers)
  tolvar_version_resource(${helper} DESCRIPTION "Tolvar launch test program" MANIFEST)
endforeach()
target_link_libraries(launch_tray PRIVATE user32)

tolvar_add_gtest(launch_tests SOURCES launch_test.cpp launch_support.cpp)
add_dependencies(launch_tests ${_launch_helpers})
tolvar_add_gtest(launch_internal_tests INTERNAL SOURCES launch_internal_test.cpp launch_support.cpp)
add_dependencies(launch_internal_tests ${_launch_helpers})
# The fake desktop shell sets HKCU\Software\Wine\Drivers "Graphics" to "null" for a moment: every
# program the prefix starts meanwhile gets a working display (a modal box would then wait for a
# click), so nothing else runs beside it.
set_tests_properties(launch_internal_tests PROPERTIES RUN_SERIAL TRUE)
