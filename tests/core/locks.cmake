# Locks. lock_helper is the other process of the named-mutex tests.
add_executable(lock_helper lock_helper.cpp)
target_link_libraries(lock_helper PRIVATE Tolvar tolvar_internal_headers)
target_link_options(lock_helper PRIVATE -municode)
tolvar_version_resource(lock_helper DESCRIPTION "Tolvar lock test program" MANIFEST)

tolvar_add_gtest(lock_tests SOURCES locks_test.cpp LIBS advapi32)
add_dependencies(lock_tests lock_helper)
