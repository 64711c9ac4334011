# Printer-host queries. host_probe is run by the tests from folders they lay out, since the
# driver INF and the application folder are found from the running program's own location.
add_executable(host_probe host_probe.cpp)
target_link_libraries(host_probe PRIVATE Tolvar tolvar_test_support)
tolvar_version_resource(host_probe DESCRIPTION "Tolvar host query probe" MANIFEST)

tolvar_add_gtest(host_tests SOURCES host_text_test.cpp host_system_test.cpp host_cli_test.cpp
                 LIBS nlohmann_json_headers wlanapi)
add_dependencies(host_tests host_probe tolvar)
tolvar_add_gtest(host_internal_tests INTERNAL SOURCES host_internal_test.cpp)
# These tests change machine-wide registry values for a moment (and put them back).
set_tests_properties(host_tests PROPERTIES RESOURCE_LOCK machine_registry)
