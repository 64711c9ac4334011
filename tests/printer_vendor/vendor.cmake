# Vendor SDK manager. The manager reads its configuration and loads libraries from the running
# program's folder, so the tests lay out application folders and run vendor_probe in them, with
# copies of vendor_fixture signed by the test PKI's certificates.
add_library(vendor_fixture SHARED vendor_fixture_dll.cpp)
set_target_properties(vendor_fixture PROPERTIES PREFIX "" OUTPUT_NAME VendorFixture)
target_link_libraries(vendor_fixture PRIVATE tolvar_internal_headers)

set(_vendor_fixture_copies)
foreach(_kind IN ITEMS first second other firstcase unsigned tampered underother serverauth notfirst firstsuffix
                      firstou firstcn noeku)
  if(_kind STREQUAL "unsigned")
    set(_how UNSIGNED)
  elseif(_kind STREQUAL "tampered")
    set(_how SIGNER first TAMPERED)
  else()
    set(_how SIGNER ${_kind})
  endif()
  tolvar_sign_copy(vendor_fixture_${_kind} TARGET vendor_fixture ${_how}
                   OUTPUT "${CMAKE_BINARY_DIR}/bin/vendor_fixture/${_kind}/VendorFixture.dll")
  list(APPEND _vendor_fixture_copies vendor_fixture_${_kind})
endforeach()

# A signed copy in a folder of its own and a folder link to it, for the loader's link refusal.
tolvar_sign_copy(vendor_fixture_link_target TARGET vendor_fixture SIGNER first
                 OUTPUT "${CMAKE_BINARY_DIR}/bin/vendor_link_target/VendorFixture.dll")
list(APPEND _vendor_fixture_copies vendor_fixture_link_target)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
file(CREATE_LINK vendor_link_target "${CMAKE_BINARY_DIR}/bin/vendor_link" SYMBOLIC)

add_executable(vendor_probe vendor_probe.cpp)
target_link_libraries(vendor_probe PRIVATE Tolvar tolvar_probe_support)
target_link_options(vendor_probe PRIVATE -municode)
tolvar_version_resource(vendor_probe DESCRIPTION "Tolvar vendor manager probe" MANIFEST)

tolvar_add_gtest(vendor_tests SOURCES vendor_config_test.cpp vendor_load_test.cpp vendor_cli_test.cpp
                 LIBS nlohmann_json_headers)
add_dependencies(vendor_tests vendor_probe tolvar ${_vendor_fixture_copies} tolvar_sample_installation)

# The scan address goes to a machine-wide key that the host tests also touch.
tolvar_add_gtest(vendor_registry_tests SOURCES vendor_registry_test.cpp)
set_tests_properties(vendor_registry_tests PROPERTIES RESOURCE_LOCK machine_registry)

# White-box: acts in the window between the signature check and the load through the loader's
# internal seam.
tolvar_add_gtest(vendor_internal_tests INTERNAL SOURCES vendor_hold_test.cpp)
add_dependencies(vendor_internal_tests ${_vendor_fixture_copies})
