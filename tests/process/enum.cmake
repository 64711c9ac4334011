# Process enumeration and the console user: a waiting helper started under chosen names, and
# two DLLs for it to load (long version texts; no version resource at all).
add_executable(enum_waiter enum/waiter.cpp)
target_link_options(enum_waiter PRIVATE -municode)
target_link_libraries(enum_waiter PRIVATE tolvar_internal_headers)
tolvar_version_resource(enum_waiter DESCRIPTION "Tolvar enumeration test helper" MANIFEST)

# "Company-" and 23 x "0123" = 100 characters; "Description-" and 32 x "abcd" = 140.
string(REPEAT "0123" 23 _enum_digits)
set(ENUM_COMPANY_100 "Company-${_enum_digits}")
string(REPEAT "abcd" 32 _enum_letters)
set(ENUM_DESCRIPTION_140 "Description-${_enum_letters}")
configure_file(enum/longtexts.rc.in "${CMAKE_CURRENT_BINARY_DIR}/enum_longtexts.rc" @ONLY)
add_library(enum_longtexts SHARED enum/fixture_dll.cpp "${CMAKE_CURRENT_BINARY_DIR}/enum_longtexts.rc")
add_library(enum_noversion SHARED enum/fixture_dll.cpp)
set_target_properties(enum_longtexts enum_noversion PROPERTIES PREFIX "")

tolvar_add_gtest(enum_tests SOURCES enum_process_test.cpp enum_identity_test.cpp LIBS advapi32)
add_dependencies(enum_tests enum_waiter enum_longtexts enum_noversion)
tolvar_add_gtest(enum_internal_tests INTERNAL SOURCES enum_internal_test.cpp)
