# Time utilities. time_probe runs them in a child process started with a TZ setting, since the
# C run-time keeps one time zone per process.
add_executable(time_probe time_probe.cpp)
target_link_libraries(time_probe PRIVATE Tolvar nlohmann_json_headers)
tolvar_version_resource(time_probe DESCRIPTION "Tolvar time utilities probe" MANIFEST)

tolvar_add_gtest(time_tests SOURCES time_utils_test.cpp LIBS nlohmann_json_headers ole32)
add_dependencies(time_tests time_probe)
