# Signature checks: copies of a small DLL signed by the test PKI (cmake/test_pki.cmake) in every
# way the checks must tell apart, written to <build>/bin/trust/.
add_library(trust_sample SHARED "${CMAKE_CURRENT_SOURCE_DIR}/trust/sample_dll.cpp")
set_target_properties(trust_sample PROPERTIES PREFIX "")
tolvar_version_resource(trust_sample DESCRIPTION "Tolvar signature test DLL")

set(_trust_dir "${CMAKE_BINARY_DIR}/bin/trust")
set(_trust_copies
  "signed_first SIGNER first"
  "signed_second SIGNER second"
  "signed_firstcase SIGNER firstcase"
  "signed_other SIGNER other"
  "selfsigned_first SIGNER selfsigned"
  "expired_first SIGNER expired"
  "underother_first SIGNER underother"
  "serverauth_first SIGNER serverauth"
  "notfirst SIGNER notfirst"
  "firstsuffix SIGNER firstsuffix"
  "firstou SIGNER firstou"
  "firstcn SIGNER firstcn"
  "noeku_first SIGNER noeku"
  "unsigned UNSIGNED"
  "tampered_first SIGNER first TAMPERED"
  "nested_first_other SIGNER first NESTED other"
  "nested_other_first SIGNER other NESTED first")
set(_trust_copy_targets "")
foreach(entry IN LISTS _trust_copies)
  separate_arguments(parts UNIX_COMMAND "${entry}")
  list(POP_FRONT parts copy)
  tolvar_sign_copy(trust_copy_${copy} TARGET trust_sample ${parts} OUTPUT "${_trust_dir}/${copy}.dll")
  list(APPEND _trust_copy_targets trust_copy_${copy})
endforeach()

tolvar_add_gtest(trust_tests SOURCES trust_signature_test.cpp LIBS tolvar_signer_names)
add_dependencies(trust_tests ${_trust_copy_targets} install_test_root)
target_link_libraries(trust_tests PRIVATE crypt32)
target_compile_definitions(trust_tests PRIVATE "TRUST_OTHER_SIGNER=L\"${TOLVAR_TEST_OTHER_SIGNER}\"")
tolvar_add_gtest(trust_internal_tests INTERNAL SOURCES trust_request_test.cpp)
add_dependencies(trust_internal_tests ${_trust_copy_targets} install_test_root)
